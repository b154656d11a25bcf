/*
 * Cuts a finished installer into parts that fit on diskettes and puts such a set together again.
 * disk_format turns the size option into a capacity, plan_disk_set works out the parts, and
 * write_disk_set writes each into its own DISKn directory, on request also as a FAT image made by
 * outside tools. Disk 1 carries the load image, with the set's identity and layout in its settings
 * record, followed by the first archive bytes; each further disk starts with a volume header
 * holding the same identity. join_disk_set reads that record and checks every further header
 * against it before copying the part.
 */
#include "disk_set.h"

#include "archive_format.h"
#include "settings_block.h"

#include "archive/volume.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; run_tool passes it on so that the tools run in the
// packer's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace pack {

namespace {

// Free bytes of each diskette once mkfs.fat has formatted it (FAT12, the
// standard geometry), as DOS's own FORMAT leaves them for 360 to 1440 KB.
struct Diskette {
    uint32_t kilobytes;
    uint32_t free_bytes;
};
const Diskette DISKETTES[] = {
    {360, 362496}, {720, 730112}, {1200, 1213952}, {1440, 1457664}, {2880, 2931712},
};

enum : uint32_t { SMALLEST_DISK = 1024, COPY_CHUNK = 1 << 16 };

std::string disk_dir(const std::string& outdir, unsigned disk) {
    return (fs::path(outdir) / ("DISK" + std::to_string(disk))).string();
}

std::string part_name(unsigned disk) {
    if (disk == 1)
        return "SETUP.EXE";
    char name[16];
    std::snprintf(name, sizeof name, "SETUP.%03u", disk);
    return name;
}

// FNV-1a over the bytes, as the set's identity; never 0, which stands for
// no set.
struct Fnv {
    uint32_t value = 2166136261u;
    void add(const uint8_t* bytes, size_t size) {
        // The exclusive or comes before the multiplication, which is what makes this the 1a
        // variant. The product wraps modulo 2^32 by design, and cutting the input into different
        // chunks does not change the result.
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 16777619u;
    }
    uint32_t identity() const { return value != 0 ? value : 1; }
};

// Owns a FILE and closes it on every way out, exceptions included. The destructor drops write
// errors, so a file that was written has to go through close to have them reported.
class File {
  public:
    File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {
        if (!file_)
            throw Failure("cannot open " + path + ": " + std::strerror(errno));
    }
    ~File() {
        if (file_)
            std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* get() const { return file_; }
    void close(const std::string& path) {
        // The error flag must be read before fclose, which ends the stream. fclose writes out what
        // is still buffered and so can be the first call to notice a full disk. Clearing file_
        // afterwards keeps the destructor from closing it twice.
        bool failed = std::ferror(file_) != 0;
        failed = std::fclose(file_) != 0 || failed;
        file_ = nullptr;
        if (failed)
            throw Failure("cannot write " + path);
    }

  private:
    FILE* file_;
};

// Copies count bytes from in (at its position) to out, feeding sum when given.
void copy_bytes(FILE* in, FILE* out, uint64_t count, const std::string& from, Fnv* sum) {
    std::vector<uint8_t> buffer(COPY_CHUNK);
    while (count != 0) {
        // 150000 bytes go through as 65536, 65536 and 18928. The last request is cut to what is
        // left, so in ends up exactly behind the copied bytes and a following call can carry on
        // from there.
        size_t want = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        size_t got = std::fread(buffer.data(), 1, want, in);
        // A short read is an error whether the file ended or the read failed, since the caller has
        // promised count bytes.
        if (got != want)
            throw Failure("cannot read " + from);
        if (sum)
            sum->add(buffer.data(), got);
        if (out && std::fwrite(buffer.data(), 1, got, out) != got)
            throw Failure("cannot write the disk set");
        count -= got;
    }
}

// mkfs.fat lives in /usr/sbin, which an ordinary user's PATH may lack.
std::string find_tool(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Appended last, so a tool found through the user's own PATH wins.
    path += ":/usr/sbin:/sbin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        std::string dir =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH element, which by convention means the current directory, is passed over.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    throw Failure(name + " not found: --images needs Debian's dosfstools and mtools");
}

// Runs the tool with its output kept for the message should it fail.
void run_tool(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the child's start. posix_spawn wants
    // them without const, and the list must end in a null pointer.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: standard output is opened on the log first, then
    // standard error is made a copy of it, so both end up in one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] has to be the full path find_tool returns. It
    // reports failure through its return value, not errno.
    int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        throw Failure("cannot run " + args[0] + ": " + std::strerror(started));
    int status = 0;
    // A signal may interrupt the wait, which is then simply repeated; otherwise the status would
    // be judged before the tool had ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code error;
    // A tool killed by a signal counts as failed too. Its output is read before the log is
    // removed, and a log that cannot be read must not hide the failure itself, hence the empty
    // catch.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Bytes said;
        try {
            said = read_file(log);
        } catch (const Failure&) {
        }
        fs::remove(log, error);
        std::string text(said.begin(), said.end());
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        throw Failure(fs::path(args[0]).filename().string() + " failed" +
                      (text.empty() ? "" : ": " + text));
    }
    fs::remove(log, error);
}

std::string volume_label(const std::string& base, unsigned disk) {
    // A FAT label has 11 characters, and the disk number must survive the cut: "ADVENTURE" on disk
    // 2 keeps 8 characters and becomes "ADVENTUR D2".
    std::string suffix = " D" + std::to_string(disk);
    return base.substr(0, 11 - suffix.size()) + suffix;
}

void write_image(const std::string& image, const std::string& file, const std::string& name,
                 const std::string& label, uint32_t serial, uint32_t kilobytes) {
    std::error_code error;
    // With -C mkfs.fat creates the image file itself, so an old one goes first. A missing file is
    // no error here.
    fs::remove(image, error);
    std::string log = image + ".log";
    char serial_text[16];
    std::snprintf(serial_text, sizeof serial_text, "%08X", serial);
    run_tool({find_tool("mkfs.fat"), "-C", "-n", label, "-i", serial_text, image,
              std::to_string(kilobytes)},
             log);
    // "::" is how mtools names the image given with -i, and -m keeps the file's modification time.
    // This has to follow mkfs.fat, which makes the file system being copied into. Both runs can
    // use one log because they take turns.
    run_tool({find_tool("mcopy"), "-i", image, "-m", file, "::" + name}, log);
}

// Removes what an earlier set left in outdir: DISKn directories holding only
// their part, and DISKn.IMG.
void clear_earlier_set(const std::string& outdir) {
    // Runs up to MAX_DISKS and not to the new set's count, since the earlier set may have had more
    // disks, and a leftover one would look like part of the new set.
    for (unsigned disk = 1; disk <= MAX_DISKS; ++disk) {
        std::error_code error;
        fs::path dir = disk_dir(outdir, disk);
        fs::remove(dir.string() + ".IMG", error);
        if (!fs::is_directory(dir, error))
            continue;
        // A directory with anything besides its own part stops the run before remove_all could
        // delete a user's file.
        for (const auto& item : fs::directory_iterator(dir, error))
            if (item.path().filename() != part_name(disk))
                throw Failure(dir.string() + " holds " + item.path().filename().string() +
                              ", which is no part of a disk set: nothing written");
        fs::remove_all(dir, error);
        if (error)
            throw Failure("cannot remove the earlier " + dir.string() + ": " + error.message());
    }
}

Bytes volume_header(unsigned disk, uint32_t identity, uint32_t part_bytes) {
    Bytes header(VOLUME_SIGNATURE, VOLUME_SIGNATURE + VOLUME_SIGNATURE_BYTES);
    // The disk number has one byte in the header, so it must stay below 256.
    header.push_back(static_cast<uint8_t>(disk));
    put32(header, identity);
    put32(header, part_bytes);
    return header;
}

} // namespace

DiskFormat disk_format(const std::string& size) {
    // The diskette names are tried first, so "1440" means the 1440 KB diskette although it would
    // also pass as a byte count.
    for (const Diskette& diskette : DISKETTES)
        if (size == std::to_string(diskette.kilobytes))
            return {diskette.free_bytes, diskette.kilobytes};
    // Ten digits are enough for 4294967295 and cannot overflow stoull. Text that is no number
    // becomes 0, which the lower limit below rejects, so one message serves both cases.
    bool digits = !size.empty() && size.size() <= 10 &&
                  size.find_first_not_of("0123456789") == std::string::npos;
    uint64_t bytes = digits ? std::stoull(size) : 0;
    if (bytes < SMALLEST_DISK || bytes > UINT32_MAX)
        throw Failure("--disks takes 360, 720, 1200, 1440 or 2880 (KB diskettes) or a byte "
                      "count from 1024 to 4294967295, not " +
                          printable(size),
                      EXIT_USAGE);
    // Zero kilobytes marks a plain byte count, which has no diskette geometry.
    return {static_cast<uint32_t>(bytes), 0};
}

DiskSetPlan plan_disk_set(uint64_t image_bytes, uint64_t archive_bytes, const DiskFormat& format) {
    // Equality is refused as well, since disk 1 has to hold at least one archive byte. The check
    // also keeps the subtraction below from wrapping around.
    if (image_bytes >= format.free_bytes)
        throw Failure("the installer's load image of " + std::to_string(image_bytes) +
                      " bytes leaves no room for the archive on a disk of " +
                      std::to_string(format.free_bytes) + " bytes");
    DiskSetPlan plan;
    plan.first_part_bytes =
        static_cast<uint32_t>(std::min<uint64_t>(archive_bytes, format.free_bytes - image_bytes));
    plan.further_part_bytes = format.free_bytes - VOLUME_HEADER_BYTES;
    uint64_t rest = archive_bytes - plan.first_part_bytes;
    // Rounds up. With 1457664 free bytes, an image of 57664 and an archive of 4000000, disk 1
    // takes 1400000 and the remaining 2600000 need two more disks, three in all. With nothing left
    // over the quotient is 0 and the set is one disk.
    uint64_t disks = 1 + (rest + plan.further_part_bytes - 1) / plan.further_part_bytes;
    // Compared in 64 bits, before the count is narrowed to 16.
    if (disks > MAX_DISKS)
        throw Failure("the installer needs " + std::to_string(disks) + " disks of " +
                      std::to_string(format.free_bytes) + " bytes; a set has at most " +
                      std::to_string(MAX_DISKS));
    plan.disk_count = static_cast<uint16_t>(disks);
    return plan;
}

DiskSetPlan write_disk_set(const std::string& whole, uint64_t image_bytes, size_t settings_offset,
                           const DiskFormat& format, const std::string& outdir, bool images,
                           const std::string& label_base) {
    uint64_t whole_bytes = fs::file_size(whole);
    // Planning comes before clearing, so an installer that does not fit leaves the earlier set in
    // place. whole itself must lie outside the DISKn directories, which are about to be removed.
    DiskSetPlan plan = plan_disk_set(image_bytes, whole_bytes - image_bytes, format);
    clear_earlier_set(outdir);

    File in(whole, "rb");
    Bytes image(image_bytes);
    if (std::fread(image.data(), 1, image.size(), in.get()) != image.size())
        throw Failure("cannot read " + whole);
    Fnv sum;
    // A first pass over the archive only to hash it: disk 1 is written first and its settings
    // already need the identity. The settings are not part of the sum, so storing the identity
    // there does not alter it.
    copy_bytes(in.get(), nullptr, whole_bytes - image_bytes, whole, &sum);
    uint32_t identity = sum.identity();

    // Only the copy in memory is changed; whole stays as it is.
    InstallerSettings record = settings_at(image, settings_offset);
    record.disk_set.identity = identity;
    record.disk_set.first_part_bytes = plan.first_part_bytes;
    record.disk_set.disk_count = plan.disk_count;
    put_settings(image, settings_offset, record);

    // Back to the first archive byte for the second pass. From here in is read straight through,
    // each disk taking up where the one before it stopped.
    if (std::fseek(in.get(), static_cast<long>(image_bytes), SEEK_SET) != 0)
        throw Failure("cannot read " + whole);
    uint64_t left = whole_bytes - image_bytes;
    for (unsigned disk = 1; disk <= plan.disk_count; ++disk) {
        std::string dir = disk_dir(outdir, disk);
        std::error_code error;
        fs::create_directories(dir, error);
        if (error)
            throw Failure("cannot make " + dir + ": " + error.message());
        std::string path = (fs::path(dir) / part_name(disk)).string();
        // left still counts this disk's bytes, so the last disk gets the remainder and the others
        // are full.
        uint64_t part =
            disk == 1 ? plan.first_part_bytes : std::min<uint64_t>(left, plan.further_part_bytes);
        File out(path, "wb");
        // Disk 1 has no volume header; its archive bytes follow the load image directly.
        Bytes head = disk == 1 ? image : volume_header(disk, identity, static_cast<uint32_t>(part));
        if (std::fwrite(head.data(), 1, head.size(), out.get()) != head.size())
            throw Failure("cannot write " + path);
        copy_bytes(in.get(), out.get(), part, whole, nullptr);
        // Closed before the image is made, because mcopy opens the file by name and would miss
        // bytes still in the buffer.
        out.close(path);
        left -= part;
        // Adding the disk number gives each diskette of the set its own volume serial.
        if (images)
            write_image(dir + ".IMG", path, part_name(disk), volume_label(label_base, disk),
                        identity + disk, format.kilobytes);
    }
    return plan;
}

bool is_disk_set(const std::string& path) {
    std::error_code error;
    // Looks at disk 1 only; join_disk_set reports the others if they are missing. The calls that
    // take an error code make a path that does not exist give false instead of throwing.
    return fs::is_directory(path, error) &&
           fs::is_regular_file(fs::path(disk_dir(path, 1)) / part_name(1), error);
}

std::string installer_file(const std::string& path) {
    // A directory is taken for a disk set without a look inside, so the path returned may not
    // exist; any other path comes back unchanged.
    std::error_code error;
    return fs::is_directory(path, error) ? (fs::path(disk_dir(path, 1)) / part_name(1)).string()
                                         : path;
}

// Returns a temporary file positioned at its start, which the caller must close and which vanishes
// when closed. The load image is copied as disk 1 has it, with the set's fields still filled in.
FILE* join_disk_set(const std::string& outdir) {
    std::string first = (fs::path(disk_dir(outdir, 1)) / part_name(1)).string();
    if (!is_disk_set(outdir))
        throw Failure(outdir + ": disk 1 is missing (no " + first + ")");
    Bytes exe = read_file(first);
    uint32_t image_end = load_image_end(exe);
    std::optional<size_t> at = find_settings(exe, image_end);
    // Without a settings record the count is 0, which is treated like a set of one: the file is
    // copied whole and the loop over further disks does not run.
    DiskSet set = at ? settings_at(exe, *at).disk_set : DiskSet{0, 0, 0};
    FILE* joined = std::tmpfile();
    if (!joined)
        throw Failure(std::string("cannot make a temporary file: ") + std::strerror(errno));
    try {
        if (set.disk_count <= 1) {
            if (std::fwrite(exe.data(), 1, exe.size(), joined) != exe.size())
                throw Failure("cannot write a temporary file");
        } else {
            // Bytes beyond the recorded part are ignored; only a shortage is an error.
            if (exe.size() < uint64_t{image_end} + set.first_part_bytes)
                throw Failure(first + " is cut short: disk 1 holds " +
                              std::to_string(exe.size() - image_end) + " archive bytes of " +
                              std::to_string(set.first_part_bytes));
            if (std::fwrite(exe.data(), 1, image_end + set.first_part_bytes, joined) !=
                image_end + set.first_part_bytes)
                throw Failure("cannot write a temporary file");
        }
        for (unsigned disk = 2; disk <= set.disk_count; ++disk) {
            std::string path = (fs::path(disk_dir(outdir, disk)) / part_name(disk)).string();
            std::string which = "disk " + std::to_string(disk) + " of " +
                                std::to_string(set.disk_count) + " (" + path + ")";
            std::error_code error;
            if (!fs::is_regular_file(path, error))
                throw Failure(which + " is missing");
            File part(path, "rb");
            uint8_t header[VOLUME_HEADER_BYTES] = {};
            size_t got = std::fread(header, 1, sizeof header, part.get());
            uint32_t part_bytes = 0;
            if (got != sizeof header ||
                std::memcmp(header, VOLUME_SIGNATURE, VOLUME_SIGNATURE_BYTES) != 0)
                throw Failure(which + " is no disk of a set");
            // Tested ahead of volume_header_matches so that a disk from another set is reported as
            // that, and not as a wrong disk number.
            if (get32(header + VOLUME_IDENTITY_AT) != set.identity)
                throw Failure(which + " is a disk of another set");
            if (!volume_header_matches(header, static_cast<uint16_t>(disk), set, &part_bytes))
                throw Failure(which + " is disk " + std::to_string(header[VOLUME_DISK_AT]) +
                              " of the set");
            uint64_t size = fs::file_size(path, error);
            if (size < VOLUME_HEADER_BYTES + uint64_t{part_bytes})
                throw Failure(which + " is cut short: it holds " +
                              std::to_string(size - VOLUME_HEADER_BYTES) + " archive bytes of " +
                              std::to_string(part_bytes));
            // The stream stands just behind the header, so only archive bytes are joined, and no
            // more than the header counts.
            copy_bytes(part.get(), joined, part_bytes, path, nullptr);
        }
        // Flushing brings out write errors that buffering has held back, before the caller starts
        // to read.
        if (std::fflush(joined) != 0 || std::fseek(joined, 0, SEEK_SET) != 0)
            throw Failure("cannot write a temporary file");
    } catch (...) {
        // joined is a bare FILE because it is handed to the caller on success, so a failure has to
        // close it here before passing the exception on.
        std::fclose(joined);
        throw;
    }
    return joined;
}

} // namespace pack
