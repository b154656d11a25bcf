#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pack {

OutputFile::OutputFile(const std::string& path) : path_(path) {
    // The rename would put a regular file in the place of a device, a pipe
    // or a directory (as root, /dev/null itself): refuse before writing.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw Failure("cannot write " + path + ": it exists and is not a regular file");
    std::string pattern = path + ".partial-XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        throw Failure("cannot create a file beside " + path + ": " + std::strerror(errno));
    temporary_ = pattern;
    // mkstemp makes the file private; the result gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
        close(descriptor);
        unlink(temporary_.c_str());
        throw Failure("cannot create " + temporary_ + ": " + std::strerror(errno));
    }
}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        unlink(temporary_.c_str());
    }
}

void OutputFile::fail(const char* what) const {
    throw Failure(std::string("cannot ") + what + " " + temporary_ + ": " + std::strerror(errno));
}

void OutputFile::write(const uint8_t* bytes, size_t size) {
    if (size > 0 && std::fwrite(bytes, 1, size, file_) != size)
        fail("write");
    position_ += size;
}

void OutputFile::truncate(uint64_t offset) {
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(offset)) != 0 ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail("write");
    position_ = offset;
}

void OutputFile::overwrite(uint64_t offset, const Bytes& bytes) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0)
        fail("write");
}

void OutputFile::commit() {
    FILE* file = file_;
    file_ = nullptr;
    bool ok = std::fflush(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        int error = errno;
        unlink(temporary_.c_str());
        errno = error;
        throw Failure("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

} // namespace pack
