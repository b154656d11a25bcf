// ostrin-pack list, test and extract: the archive behind a SETUP.EXE.
#include "archive_reader.h"
#include "commands.h"
#include "crc_follower.h"
#include "disk_set.h"
#include "dos_name.h"
#include "entry_verdict.h"
#include "output_file.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace pack {

// An unknown tag is shown as its five raw bytes, through printable because they come from the file
// and need not be text.
static std::string method_name(const ArchiveEntry& entry) {
    if (!entry.known_method())
        return printable(std::string(entry.tag, 5));
    return entry.method() == METHOD_LH5 ? "lh5" : "stored";
}

// Packed size as a share of the unpacked one: 50 of 200 gives " 25.0%". An empty file would divide
// by zero, so it gets a dash in a field of the same six characters.
static std::string ratio(uint64_t packed, uint64_t unpacked) {
    char text[16];
    if (unpacked == 0)
        return "   -  ";
    std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * static_cast<double>(packed) / unpacked);
    return text;
}

// The CRC of the blocks, on this thread.
struct CrcOnly : BlockConsumer {
    Crc16 sum;
    void block(const uint8_t* bytes, size_t size) override { sum.add(bytes, size); }
    // Reading the sum also starts a new one: command_list hands one consumer to all its entries,
    // and without the reset an entry's CRC would run on from the entry before.
    uint16_t crc() override {
        uint16_t value = sum.value();
        sum = Crc16();
        return value;
    }
};

// A disk set's directory is read as the installer reads it, one disk after
// the other.
struct SetStream {
    // Stays null for a plain file and for a path that is_directory cannot look up; the path then
    // goes to ArchiveReader, which opens it or reports why not.
    FILE* joined = nullptr;
    explicit SetStream(const std::string& path) {
        std::error_code error;
        if (fs::is_directory(path, error))
            joined = join_disk_set(path);
    }
    ~SetStream() {
        if (joined)
            std::fclose(joined);
    }
    // The destructor closes the stream, so a copy would close it a second time.
    SetStream(const SetStream&) = delete;
    SetStream& operator=(const SetStream&) = delete;
};

// Walks the archive as the installer does, has judge (reader, entry,
// install path -> EntryVerdict) take every entry and hands it with its
// verdict to report. After an entry that ends the installer in its fatal
// box the rest are still shown, as not reached. Returns the entries that
// would not be installed intact; a header the installer cannot read ends
// the walk with Failure, after the entries before it.
template <typename Judge, typename Report>
static size_t walk_and_judge(const std::string& path, Judge judge, Report report) {
    SetStream input(path);
    // The reader does not close a joined stream, input does. input is declared first and so
    // destroyed last, which keeps the stream open as long as the reader lives.
    ArchiveReader reader = input.joined ? ArchiveReader(input.joined, path) : ArchiveReader(path);
    std::string install_path = default_install_path(reader.load_image());
    ArchiveEntry entry;
    size_t failed = 0;
    std::string stopped_at;
    while (reader.next(entry)) {
        EntryVerdict verdict;
        // Once an entry has stopped the installer, judge is no longer called, but next() still
        // steps from header to header by the declared sizes. Those entries keep a fresh
        // EntryVerdict with only the problem filled in, so they count as failed as long as that
        // type starts out not intact.
        if (stopped_at.empty()) {
            verdict = judge(reader, entry, install_path);
            if (verdict.stops) {
                verdict.problem += "; the installer stops here";
                // next() has already counted this entry, so the number is 1-based: a stop at the
                // first entry reads "entry 1".
                stopped_at = std::to_string(reader.count());
            }
        } else
            verdict.problem = "not reached: the installer stopped at entry " + stopped_at;
        if (!verdict.intact)
            ++failed;
        report(entry, verdict);
    }
    return failed;
}

// Judges each entry with its blocks going to consumer.
static auto judged_into(BlockConsumer& consumer) {
    // The consumer is held by reference and must outlive the walk; the commands keep it in a local
    // variable of their own.
    return [&consumer](ArchiveReader& reader, const ArchiveEntry& entry,
                       const std::string& install_path) {
        return judge_entry(reader, entry, consumer, install_path);
    };
}

static int command_list(const CommandLine& line) {
    std::printf("%-24s %-7s %10s %10s %7s  %-4s  %s\n", "Name", "Method", "Packed", "Unpacked",
                "Ratio", "CRC", "Installer");
    // The sizes of single entries are 32 bits wide, but their sums can pass 4 GB.
    uint64_t packed = 0, unpacked = 0;
    size_t entries = 0;
    CrcOnly consumer;
    size_t failed = walk_and_judge(
        line.operands[0], judged_into(consumer), [&](const ArchiveEntry& e, const EntryVerdict& v) {
            std::string remark = v.intact ? (v.note.empty() ? "ok" : "ok, " + v.note)
                                          : "not installed: " + v.problem;
            std::printf("%-24s %-7s %10lu %10lu %7s  %04X  %s\n", printable(e.name).c_str(),
                        method_name(e).c_str(), static_cast<unsigned long>(e.packed_size),
                        static_cast<unsigned long>(e.unpacked_size),
                        ratio(e.packed_size, e.unpacked_size).c_str(), e.file_crc, remark.c_str());
            packed += e.packed_size;
            unpacked += e.unpacked_size;
            ++entries;
        });
    // The last ratio is taken from the sums, not averaged: 10 of 100 and 90 of 300 bytes give
    // 25.0%, where the mean of the two ratios would be 20.0%.
    std::printf("%-24s %-7s %10llu %10llu %7s        %zu not installed\n",
                (std::to_string(entries) + " entries").c_str(), "",
                static_cast<unsigned long long>(packed), static_cast<unsigned long long>(unpacked),
                ratio(packed, unpacked).c_str(), failed);
    // Listing succeeds even when entries would not be installed; the exit code of test tells that.
    return EXIT_OK;
}

static int command_test(const CommandLine& line) {
    size_t entries = 0;
    uint64_t unpacked = 0;
    CrcFollower consumer;
    size_t failed = walk_and_judge(
        line.operands[0], judged_into(consumer), [&](const ArchiveEntry& e, const EntryVerdict& v) {
            std::string name = printable(e.name);
            if (!v.intact)
                std::printf("%-24s FAILED: %s\n", name.c_str(), v.problem.c_str());
            else if (!v.note.empty())
                std::printf("%-24s ok (%s)\n", name.c_str(), v.note.c_str());
            else
                std::printf("%-24s ok\n", name.c_str());
            // Failed entries count too: this is the total the headers declare, which is checked
            // against the installer's load image below.
            unpacked += e.unpacked_size;
            ++entries;
        });
    std::printf("%zu entries, %zu failed\n", entries, failed);
    // The walk's reader is gone by now, so the installer is opened once more for its load image.
    // The temporary reader lives to the end of the statement, which keeps the reference from
    // load_image() valid during the call.
    std::string total_problem =
        total_bytes_problem(ArchiveReader(installer_file(line.operands[0])).load_image(), unpacked);
    if (!total_problem.empty())
        std::printf("%s\n", total_problem.c_str());
    // A wrong total fails the test even when each entry proved intact.
    return failed || !total_problem.empty() ? EXIT_FAIL : EXIT_OK;
}

// The blocks into the entry's file, which takes its place only once the
// entry proved intact: a failed entry leaves no file and an existing one
// untouched.
class EntryFile : public BlockConsumer {
  public:
    explicit EntryFile(const fs::path& path) : file_(path.string()) {}
    void block(const uint8_t* bytes, size_t size) override {
        file_.write(bytes, size);
        crc_.add(bytes, size);
    }
    // No reset here, unlike CrcOnly: command_extract makes a new EntryFile for each entry.
    uint16_t crc() override { return crc_.value(); }
    void keep() { file_.commit(); }

  private:
    OutputFile file_;
    Crc16 crc_;
};

// Turns the DOS separators into host ones below root: "A\B\C.TXT" under out becomes out/A/B/C.TXT,
// and a name without a backslash goes straight to the return. The name must have passed
// refused_name_problem first, since path's / operator lets an absolute part replace what stands
// before it.
static fs::path host_path(const fs::path& root, const std::string& name) {
    fs::path path = root;
    size_t start = 0, slash;
    while ((slash = name.find('\\', start)) != std::string::npos) {
        path /= name.substr(start, slash - start);
        start = slash + 1;
    }
    return path / name.substr(start);
}

static int command_extract(const CommandLine& line) {
    fs::path root = line.operands[1];
    std::error_code error;
    // A directory that is already there is no error, though the call then returns false; hence the
    // test of the error code and not of the result.
    fs::create_directories(root, error);
    if (error || !fs::is_directory(root))
        throw Failure("cannot make the directory " + root.string() + ": " +
                      (error ? error.message() : "a file of that name is in the way"));
    // A name the installer refuses makes no directory and no file.
    auto extract = [&](ArchiveReader& reader, const ArchiveEntry& entry,
                       const std::string& install_path) {
        EntryVerdict verdict;
        verdict.problem = refused_name_problem(entry.name, install_path);
        // Returning early leaves the packed data unread, which does not disturb the walk: next()
        // seeks to the following header by itself.
        if (!verdict.problem.empty())
            return verdict;
        fs::path path = host_path(root, entry.name);
        // An earlier entry's file may stand where this one needs a
        // directory (A, then A\B.TXT): this entry is left out, not the rest.
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) {
            verdict.problem = "cannot make its directory: " + error.message();
            return verdict;
        }
        // The blocks are written while the entry is still being judged, before its CRC is known.
        // keep() must therefore wait for the verdict; without it the file is dropped when this
        // object goes at the end of the lambda.
        EntryFile file(path);
        verdict = judge_entry(reader, entry, file, install_path);
        if (verdict.intact)
            file.keep();
        return verdict;
    };
    size_t entries = 0;
    size_t missing = walk_and_judge(
        line.operands[0], extract, [&](const ArchiveEntry& e, const EntryVerdict& v) {
            std::string name = printable(e.name);
            if (v.intact)
                std::printf("%-24s %10llu\n", name.c_str(),
                            static_cast<unsigned long long>(v.written));
            else
                std::printf("%-24s not extracted: %s\n", name.c_str(), v.problem.c_str());
            ++entries;
        });
    std::printf("%zu entries, %zu not extracted\n", entries, missing);
    return missing ? EXIT_FAIL : EXIT_OK;
}

const CommandSpec LIST_COMMAND = {
    .name = "list",
    .synopsis = "list FILE|OUTDIR",
    .summary = "the entries, and what the installer would do with each",
    .details = "Names, methods, sizes, ratios and CRCs, and the installer's verdict: ok, ok with\n"
               "unread bytes behind the packed data, or why the file would not be installed.\n"
               "OUTDIR is a disk set (build --disks): its disks are read in turn, as the\n"
               "installer reads them; a missing disk or one of another set is named.\n",
    .min_operands = 1,
    .max_operands = 1,
    .options = {},
    .run = command_list,
};

const CommandSpec TEST_COMMAND = {
    .name = "test",
    .synopsis = "test FILE|OUTDIR",
    .summary = "check every entry as the installer would install it",
    .details = "Walks the archive as the installer does and unpacks every entry with its decoder,\n"
               "without keeping the bytes. Exits with 1 when the installer would not install\n"
               "every entry intact: a name it refuses, an unknown method, packed data that runs\n"
               "out, a CRC-16 mismatch, a damaged code table or header. OUTDIR is a disk set\n"
               "(build --disks), read disk after disk.\n",
    .min_operands = 1,
    .max_operands = 1,
    .options = {},
    .run = command_test,
};

// command_extract reads operands[1] unchecked, so min_operands has to stay at 2.
const CommandSpec EXTRACT_COMMAND = {
    .name = "extract",
    .synopsis = "extract FILE|OUTDIR DIR",
    .summary = "unpack every entry below DIR",
    .details = "Writes what the installer would install, each file through a temporary file\n"
               "beside it renamed into place once its CRC-16 matched; entries it would refuse\n"
               "are reported and left out (exit code 1). OUTDIR is a disk set (build --disks).\n",
    .min_operands = 2,
    .max_operands = 2,
    .options = {},
    .run = command_extract,
};

} // namespace pack
