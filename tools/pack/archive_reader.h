// Walking the archive behind a SETUP.EXE as the installer does, from the
// file and a piece at a time: the entry headers by the installer's own
// rules, and after every entry exactly the end of its declared packed data,
// whatever its stream used.
#pragma once

#include "archive_format.h"
#include "codec.h"

#include <cstdio>

namespace pack {

class ArchiveReader : public PackedSource {
  public:
    // Opens an installer and finds its archive behind the load image. Throws
    // Failure when it cannot be read or is no MZ program.
    explicit ArchiveReader(const std::string& path);
    // The same over a stream the caller keeps open (fmemopen for bytes in
    // memory).
    ArchiveReader(FILE* file, const std::string& name);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next entry, or false at the end marker. Throws Failure where the
    // installer ends in its fatal box: a header whose sum fails, an archive
    // cut short before its end marker, packed data past the end of the file.
    bool next(ArchiveEntry& entry);
    // The current entry's packed bytes, up to max at a time; 0 after its
    // packed_size bytes.
    size_t read(uint8_t* into, size_t max) override;
    // Throws Failure when a read of packed bytes failed.
    void check_read() const;
    // The installer's load image, the MZ header on.
    const Bytes& load_image() const { return load_image_; }
    // Entries read so far.
    size_t count() const { return count_; }

  private:
    ArchiveReader(FILE* file, const std::string& name, bool owned);
    void seek(uint64_t offset);
    [[noreturn]] void fail(const std::string& where, const std::string& why) const;

    FILE* file_;
    bool owned_;
    std::string name_;
    uint64_t size_ = 0;     // of the file
    uint64_t at_ = 0;       // where the stream stands
    uint64_t next_at_ = 0;  // where the next header starts
    uint64_t data_end_ = 0; // end of the current entry's packed data
    Bytes load_image_;
    size_t count_ = 0;
    bool read_failed_ = false;
};

} // namespace pack
