/*
 * Appends files to the archive, each as a header and its data, either lh5 or stored. pack_entries
 * gathers neighbouring small files into batches that threads pack in memory, while a larger file
 * is streamed by pack_large, which writes a provisional header first and overwrites it once size
 * and CRC are known. The batch threads never touch out; the calling thread writes the results, so
 * entries keep the order of the list. All input comes through InputReader, whose size check lets
 * headers and progress rely on the listed size.
 */
#include "entry_packer.h"

#include "archive_format.h"
#include "codec.h"
#include "lh5_encoder.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace pack {

// Files of one chunk or less are read whole; a batch of them is packed at
// once, at most this many bytes of them.
enum : uint32_t { IN_MEMORY_BYTES = LH5_CHUNK_BYTES, BATCH_BYTES = 16 << 20 };
enum { READ_PIECE_BYTES = 1 << 20 };

// Reads a file piece by piece, checking that it has the size it was
// listed with.
class InputReader {
  public:
    explicit InputReader(const InputFile& file) : file_(file) {
        stream_ = std::fopen(file.path.c_str(), "rb");
        // Throwing from the constructor means the destructor does not run, so fclose never gets a
        // null stream.
        if (!stream_)
            throw Failure("cannot open " + file.shown + ": " + std::strerror(errno));
    }
    ~InputReader() { std::fclose(stream_); }
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // The next piece, empty at the end.
    const Bytes& next() {
        // The last call may have shrunk the buffer, so it is grown to full size again. The same
        // buffer serves each call, which makes a returned piece valid only until the next one.
        piece_.resize(READ_PIECE_BYTES);
        size_t got = std::fread(piece_.data(), 1, piece_.size(), stream_);
        // A short read is normal at the end of the file; only ferror tells a real failure from it.
        if (got < piece_.size() && std::ferror(stream_))
            throw Failure("cannot read " + file_.shown + ": " + std::strerror(errno));
        piece_.resize(got);
        read_ += got;
        // Growth shows as soon as the total passes the listed size, shrinkage only at the empty
        // piece, so callers must read until they get one. A file listed with 3,000,000 bytes comes
        // as 1,048,576, 1,048,576, 902,848 and then 0.
        if (read_ > file_.size || (got == 0 && read_ != file_.size))
            throw Failure(file_.shown + " changed size while it was packed");
        return piece_;
    }

  private:
    // A reference, so the InputFile must outlive the reader.
    const InputFile& file_;
    FILE* stream_;
    Bytes piece_;
    uint64_t read_ = 0;
};

struct Packed {
    Bytes data;   // the file
    Bytes packed; // its lh5 stream, when that is smaller
    // What went wrong in a worker, empty on success. An exception leaving a thread's function
    // would end the program, so the text is kept here and thrown again by the calling thread.
    std::string error;
};

static void write_entry(const InputFile& file, const Packed& packed, OutputFile& out,
                        PackTotals& totals) {
    // A tie goes to stored. The packed side is empty when packing is switched off or the file has
    // no bytes; the CRC is of the unpacked data either way.
    bool lh5 = !packed.packed.empty() && packed.packed.size() < packed.data.size();
    const Bytes& body = lh5 ? packed.packed : packed.data;
    out.write(entry_header_bytes(
        file.name, lh5 ? METHOD_LH5 : METHOD_STORED, static_cast<uint32_t>(body.size()),
        static_cast<uint32_t>(packed.data.size()), crc16(packed.data.data(), packed.data.size())));
    out.write(body);
    totals.unpacked += packed.data.size();
    totals.packed += body.size();
}

// files[first, last) together, one file per thread; written in order.
static void pack_small_batch(const std::vector<const InputFile*>& files, size_t first, size_t last,
                             const PackOptions& options, OutputFile& out, PackTotals& totals) {
    // Sized before any thread starts and never resized, so each thread can fill its own slots
    // without a lock.
    std::vector<Packed> results(last - first);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread; a thread stops once the
        // index it draws is past the end.
        for (size_t i; (i = next++) < results.size();) {
            Packed& result = results[i];
            try {
                InputReader reader(*files[first + i]);
                for (const Bytes* piece = &reader.next(); !piece->empty(); piece = &reader.next())
                    result.data.insert(result.data.end(), piece->begin(), piece->end());
                if (!options.store)
                    result.packed =
                        lh5_encode(result.data.data(), result.data.size(), options.level);
            } catch (const std::exception& error) {
                result.error = error.what();
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread runs work() too.
    for (size_t t = 1; t < lh5_threads(results.size()); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // Read only after the joins, when no thread writes to results any more. On a failure the
    // entries ahead of the failed file are already in out.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].error.empty())
            throw Failure(results[i].error);
        write_entry(*files[first + i], results[i], out, totals);
    }
}

// The file stored, its CRC taken as it is copied; the header written before
// the data gets the CRC afterwards.
static void copy_stored(const InputFile& file, OutputFile& out, PackTotals& totals,
                        Progress& progress, uint64_t done) {
    uint64_t header_at = out.position();
    auto header = [&](uint16_t crc) {
        return entry_header_bytes(file.name, METHOD_STORED, static_cast<uint32_t>(file.size),
                                  static_cast<uint32_t>(file.size), crc);
    };
    // Holds the place with a CRC of 0. Both sizes are final already, as the reader throws if the
    // file turns out different.
    out.write(header(0));
    InputReader reader(file);
    Crc16 crc;
    uint64_t copied = 0;
    for (const Bytes* piece = &reader.next(); !piece->empty(); piece = &reader.next()) {
        crc.add(piece->data(), piece->size());
        out.write(*piece);
        copied += piece->size();
        progress.update(done + copied, file.shown);
    }
    out.overwrite(header_at, header(crc.value()));
    totals.unpacked += file.size;
    totals.packed += file.size;
}

// A file of more than one chunk, streamed through the encoder; stored after
// all when its stream comes out no smaller.
static void pack_large(const InputFile& file, const PackOptions& options, OutputFile& out,
                       PackTotals& totals, Progress& progress, uint64_t done) {
    if (options.store) {
        copy_stored(file, out, totals, progress, done);
        return;
    }
    uint64_t header_at = out.position();
    auto header = [&](uint64_t packed_size, uint16_t crc) {
        return entry_header_bytes(file.name, METHOD_LH5, static_cast<uint32_t>(packed_size),
                                  static_cast<uint32_t>(file.size), crc);
    };
    out.write(header(0, 0));
    uint64_t data_at = out.position();
    Lh5Stream stream(file.size, options.level);
    InputReader reader(file);
    Crc16 crc;
    Bytes packed;
    uint64_t fed = 0;
    for (const Bytes* piece = &reader.next(); !piece->empty(); piece = &reader.next()) {
        crc.add(piece->data(), piece->size());
        stream.feed(piece->data(), piece->size(), packed);
        out.write(packed);
        packed.clear();
        fed += piece->size();
        progress.update(done + fed, file.shown);
    }
    stream.finish(packed);
    out.write(packed);
    // Taken from the output position, so it counts everything written behind the header, including
    // what finish() added.
    uint64_t packed_size = out.position() - data_at;
    // An equal size counts as no gain. Header and stream are cut off and the file is read again
    // from its start, so progress falls back to done. Totals are added only on the path that
    // completes, so nothing is counted twice.
    if (packed_size >= file.size) {
        out.truncate(header_at);
        copy_stored(file, out, totals, progress, done);
        return;
    }
    out.overwrite(header_at, header(packed_size, crc.value()));
    totals.unpacked += file.size;
    totals.packed += packed_size;
}

PackTotals pack_entries(const std::vector<const InputFile*>& files, const PackOptions& options,
                        OutputFile& out, Progress& progress) {
    PackTotals totals;
    uint64_t done = 0;
    for (size_t i = 0; i < files.size();) {
        if (files[i]->size > IN_MEMORY_BYTES) {
            pack_large(*files[i], options, out, totals, progress, done);
            done += files[i]->size;
            ++i;
            continue;
        }
        // The first file must always fit, or last would stay at i and the loop would not advance;
        // IN_MEMORY_BYTES may therefore not exceed BATCH_BYTES. A larger file ends the batch,
        // which keeps the list's order.
        size_t last = i;
        uint64_t batch = 0;
        while (last < files.size() && files[last]->size <= IN_MEMORY_BYTES &&
               batch + files[last]->size <= BATCH_BYTES)
            batch += files[last++]->size;
        pack_small_batch(files, i, last, options, out, totals);
        done += batch;
        // Progress counts unpacked bytes and moves once per batch here, under the name of the
        // batch's last file.
        progress.update(done, files[last - 1]->shown);
        i = last;
    }
    return totals;
}

} // namespace pack
