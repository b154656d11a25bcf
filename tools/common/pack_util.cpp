/*
 * Reads and writes whole files for a command, guesses the name a user meant, and makes names fit
 * to print. The functions share no state; what joins the file helpers is that failures are thrown
 * as Failure, with the stream or descriptor closed first if it had been opened. read_file takes
 * whatever the path opens, while read_input_file checks kind and size before reading. nearest_name
 * ranks its candidates by edit_distance.
 */
#include "pack_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pack {

Bytes read_file(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw Failure("cannot open " + path + ": " + std::strerror(errno));
    Bytes bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error; only the stream can tell which, so it is
    // asked before fclose.
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        throw Failure("cannot read " + path);
    return bytes;
}

Bytes read_input_file(const std::string& path, uint64_t most, const char* what) {
    // Opened without waiting, so that a pipe with no writer cannot hold
    // the command up before it is seen to be no file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot open " + path + ": " + std::strerror(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Failure(path + " is not a regular file; a " + what + " is a file");
    }
    if (static_cast<uint64_t>(info.st_size) > most) {
        ::close(fd);
        throw Failure(path + " is " + std::to_string(info.st_size) + " bytes, more than a " + what +
                      " holds (at most " + std::to_string(most) + ")");
    }
    // One spare byte, so growth shows: a 10-byte file gets an 11-byte buffer, and filling it means
    // the file is longer than fstat said. A file that shrank is returned at its shorter length.
    Bytes bytes(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    for (;;) {
        ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int error = errno;
            ::close(fd);
            throw Failure("cannot read " + path + ": " + std::strerror(error));
        }
        got += static_cast<size_t>(count);
        if (count == 0 || got == bytes.size())
            break;
    }
    ::close(fd);
    // One byte past the size it had: it grew while it was read.
    if (got > static_cast<size_t>(info.st_size))
        throw Failure(path + " changed while it was read");
    bytes.resize(got);
    return bytes;
}

// Insertions, deletions, substitutions and swaps of two neighbours, each
// one step: the slips of typing.
static size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. The first row
    // and column cost one step per letter, against an empty string. "ab" to "ba" is 1 through the
    // swap, not 2.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string nearest_name(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const std::string& candidate : candidates) {
        size_t distance = edit_distance(word, candidate);
        // Strictly less, so the earlier of two equally close candidates wins. With no candidates
        // the distance stays SIZE_MAX and the result is empty.
        if (distance < best_distance) {
            best_distance = distance;
            best = candidate;
        }
    }
    // A third of the word may be wrong, and at least one letter.
    size_t allowed = std::max<size_t>(1, std::max(word.size(), best.size()) / 3);
    return best_distance <= allowed ? best : "";
}

std::string printable(const std::string& name) {
    std::string out;
    // Unsigned, or a byte such as 0xE9 could be negative and print as more than two digits. A
    // newline becomes \x0A; a backslash passes unchanged, so the result cannot be turned back with
    // certainty.
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw Failure("cannot create " + path + ": " + std::strerror(errno));
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that it runs even after a failed fwrite; it also writes
    // out buffered bytes, so its result counts.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        throw Failure("cannot write " + path);
}

} // namespace pack
