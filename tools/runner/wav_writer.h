// A WAV file (RIFF, 16-bit PCM, mono) written as its samples come: the
// header's sizes are filled in when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
  public:
    ~WavWriter();
    // Creates the file; false with error set when it cannot.
    bool open(const std::string& path, uint32_t sample_rate, std::string& error);
    void write(const int16_t* samples, size_t count);
    // Completes the header and closes; false with error set when any write
    // failed (a full disk) or the sound outgrew what a WAV file can hold.
    bool close(std::string& error);
    bool is_open() const { return file_ != nullptr; }

  private:
    bool write_header(uint32_t data_bytes);

    std::FILE* file_ = nullptr;
    std::string path_;
    uint32_t sample_rate_ = 0;
    uint64_t data_bytes_ = 0;
    bool too_long_ = false;
};
