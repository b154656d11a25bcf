/*
 * Writes a block of memory to a path through one descriptor, repeating write until all bytes are
 * taken. Opening empties a file already there, so its old content is gone before the first byte is
 * written. Size 0 leaves an empty file.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A file cut short by a full disk is removed rather than left looking like
// an output; a device (/dev/full) is left alone.
bool fail_and_remove(int fd, const std::string& path, int reason, std::string& error) {
    // Built before the cleanup calls, with the reason passed in by value, so that they cannot
    // change it.
    error = path + ": " + strerror(reason);
    struct stat file;
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        unlink(path.c_str());
    }
    close(fd);
    return false;
}

} // namespace

bool write_whole_file(const std::string& path, const void* data, size_t size, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            return fail_and_remove(fd, path, written < 0 ? errno : ENOSPC, error);
        }
        done += static_cast<size_t>(written);
    }
    if (close(fd) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}
