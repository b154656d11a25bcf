/*
 * Streams 16-bit samples to disk behind a 44-byte header whose sizes are not known until the end.
 * Opening writes the header with a length of zero, writing appends samples and counts their bytes,
 * and closing seeks back to put in the final count. Write errors are not reported as they happen:
 * the stream remembers them and close() checks for them.
 */
#include "wav_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// RIFF sizes are 32 bits; the data chunk may take what the header leaves.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

// Stores the low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

} // namespace

// An error found here is lost, so a caller who wants to know of it calls close() first; the second
// close then does nothing.
WavWriter::~WavWriter() {
    std::string ignored;
    close(ignored);
}

bool WavWriter::write_header(uint32_t data_bytes) {
    uint8_t header[44];
    memcpy(header, "RIFF", 4);
    // Counts what follows this field: 1000 data bytes give 1036.
    put32(header + 4, 36 + data_bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); // PCM
    put16(header + 22, 1); // mono
    put32(header + 24, sample_rate_);
    put32(header + 28, sample_rate_ * 2);
    put16(header + 32, 2);
    put16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put32(header + 40, data_bytes);
    return fseek(file_, 0, SEEK_SET) == 0 && fwrite(header, sizeof header, 1, file_) == 1;
}

bool WavWriter::open(const std::string& path, uint32_t sample_rate, std::string& error) {
    path_ = path;
    sample_rate_ = sample_rate;
    data_bytes_ = 0;
    too_long_ = false;
    file_ = fopen(path.c_str(), "wb");
    if (file_ == nullptr || !write_header(0)) {
        error = path + ": " + strerror(errno);
        if (file_ != nullptr) {
            fclose(file_);
            file_ = nullptr;
        }
        return false;
    }
    return true;
}

void WavWriter::write(const int16_t* samples, size_t count) {
    if (file_ == nullptr || too_long_) {
        return;
    }
    // A block that does not fit is dropped whole, and the flag then stops shorter later ones from
    // following the gap.
    if (data_bytes_ + count * 2 > MAX_DATA_BYTES) {
        too_long_ = true;
        return;
    }
    uint8_t bytes[1024];
    for (size_t done = 0; done < count;) {
        size_t now = std::min(count - done, sizeof bytes / 2);
        for (size_t i = 0; i < now; ++i) {
            put16(bytes + 2 * i, static_cast<uint16_t>(samples[done + i]));
        }
        fwrite(bytes, 2, now, file_);
        done += now;
    }
    data_bytes_ += count * 2;
}

bool WavWriter::close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    errno = 0;
    // The samples are flushed first, so that a full disk shows before the header claims their
    // length.
    bool written = fflush(file_) == 0 && !ferror(file_) &&
                   write_header(static_cast<uint32_t>(data_bytes_)) && fflush(file_) == 0;
    int reason = errno;
    // fclose stands first so that it runs even after a failure.
    written = fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!written) {
        error = path_ + ": " + strerror(reason != 0 ? reason : errno);
        // Half a recording with a header that does not match it is no
        // use; a device (/dev/full) is left alone.
        struct stat file;
        if (stat(path_.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
            unlink(path_.c_str());
        }
        return false;
    }
    // Here the file is kept: its header matches the samples written before the limit.
    if (too_long_) {
        error = path_ + ": the sound ran past the 4 GB a WAV file holds";
        return false;
    }
    return true;
}
