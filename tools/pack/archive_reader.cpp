/*
 * Finds the archive behind an MZ program's load image and walks it entry by entry. The constructor
 * keeps the load image and sets next_at_ to its end; next() parses the header there and leaves the
 * stream at the packed data, which read() hands out up to data_end_. However much was read, next()
 * then goes on from the declared end. at_ mirrors the stream's position and must follow each read,
 * or seek() would skip a move that is needed.
 */
#include "archive_reader.h"

#include "archive/entry_header.h"

#include <cerrno>
#include <cstring>

namespace pack {

enum { MZ_HEADER_BYTES = 32 };

ArchiveReader::ArchiveReader(const std::string& path)
    : ArchiveReader(std::fopen(path.c_str(), "rb"), path, true) {}

ArchiveReader::ArchiveReader(FILE* file, const std::string& name)
    : ArchiveReader(file, name, false) {}

ArchiveReader::ArchiveReader(FILE* file, const std::string& name, bool owned)
    : file_(file), owned_(owned), name_(name) {
    // A failed fopen in the path constructor arrives here as null.
    if (!file_)
        throw Failure("cannot open " + name + ": " + std::strerror(errno));
    try {
        if (fseeko(file_, 0, SEEK_END) != 0 || ftello(file_) < 0)
            throw Failure("cannot read " + name);
        size_ = static_cast<uint64_t>(ftello(file_));
        // The stream stands at the end after measuring; with at_ left at 0, seek(0) would do
        // nothing and the header would be read from there.
        at_ = size_;
        // Only the page counts of the MZ header are needed to find the
        // archive; they are checked against the file's real size.
        Bytes header(MZ_HEADER_BYTES, 0);
        seek(0);
        size_t got = std::fread(header.data(), 1, header.size(), file_);
        at_ = got;
        if (got < header.size() && std::ferror(file_))
            throw Failure("cannot read " + name);
        header.resize(got);
        try {
            next_at_ = data_end_ = load_image_end(header, size_);
        } catch (const Failure& failure) {
            throw Failure(name + ": " + failure.what());
        }
        load_image_ = header;
        load_image_.resize(next_at_);
        got = std::fread(load_image_.data() + header.size(), 1, next_at_ - header.size(), file_);
        at_ += got;
        if (got != next_at_ - header.size())
            throw Failure("cannot read " + name);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so an owned file is closed
        // here.
        if (owned_)
            std::fclose(file_);
        throw;
    }
}

ArchiveReader::~ArchiveReader() {
    if (owned_ && file_)
        std::fclose(file_);
}

void ArchiveReader::seek(uint64_t offset) {
    if (at_ == offset)
        return;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        throw Failure("cannot seek in " + name_);
    at_ = offset;
}

void ArchiveReader::fail(const std::string& where, const std::string& why) const {
    throw Failure(where + ": " + why + "; the installer stops here (\"header corrupted\")");
}

bool ArchiveReader::next(ArchiveEntry& entry) {
    uint64_t header_at = next_at_;
    std::string where = "entry " + std::to_string(count_ + 1) + " (header at byte " +
                        std::to_string(header_at) + ")";
    if (header_at >= size_)
        fail("archive", "it ends at byte " + std::to_string(size_) + " before its end marker");
    seek(header_at);
    uint8_t size_and_sum[2] = {};
    size_t got = std::fread(size_and_sum, 1, 2, file_);
    at_ += got;
    // The end marker is a single zero byte and may be the last of the file, so it is tested before
    // a short read counts as an error.
    if (got >= 1 && size_and_sum[0] == 0) {
        data_end_ = next_at_ = header_at + 1;
        return false;
    }
    uint8_t size = size_and_sum[0];
    if (got < 2 || header_at + 2 + size > size_)
        fail(where, "header runs past the end of the file");
    got = std::fread(entry_header.buffer, 1, size, file_);
    at_ += got;
    if (got != size)
        throw Failure("cannot read " + name_);
    if (!entry_header_parse(size, size_and_sum[1]))
        fail(where, "header checksum fails");
    // entry_header is shared and overwritten by the next header, so its fields are copied out.
    // Clearing entry first also leaves a zero behind the five tag bytes.
    entry = ArchiveEntry{};
    entry.name = entry_header.name;
    std::memcpy(entry.tag, entry_header.buffer, 5);
    entry.packed_size = entry_header.packed_size;
    entry.unpacked_size = entry_header.unpacked_size;
    entry.file_crc = entry_header.file_crc;
    entry.header_offset = header_at;
    // A header at byte 1000 with size byte 26 puts the data at 1028: the size does not count the
    // two bytes before it.
    entry.data_offset = header_at + 2 + size;
    // data_offset is at most size_ after the check above, so the subtraction cannot wrap.
    if (entry.packed_size > size_ - entry.data_offset)
        throw Failure(where + ", " + printable(entry.name) +
                      ": packed data runs past the end of the file; the installer cannot read it");
    data_end_ = next_at_ = entry.data_offset + entry.packed_size;
    ++count_;
    return true;
}

size_t ArchiveReader::read(uint8_t* into, size_t max) {
    if (at_ >= data_end_)
        return 0;
    size_t n = static_cast<size_t>(std::min<uint64_t>(max, data_end_ - at_));
    size_t got = std::fread(into, 1, n, file_);
    at_ += got;
    // No exception from here: the decoder calls this through code built
    // without them. The caller asks read_failed() afterwards.
    if (got != n)
        read_failed_ = true;
    return got;
}

// The flag is not cleared by next(), so a failed read is still reported at later entries.
void ArchiveReader::check_read() const {
    if (read_failed_)
        throw Failure("cannot read " + name_);
}

} // namespace pack
