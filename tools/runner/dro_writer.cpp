/*
 * Turns a record of port writes into the bytes of an OPL capture. encode first replays the writes
 * in order, with TimerReplay following the timer's rate, and gathers the FM register writes with
 * their time in milliseconds. It then gives each register used a short code, writes codes, values
 * and delays as byte pairs, and puts the header in front last, because that holds their lengths.
 * The ticks in the record must never go backwards, since times are subtracted unsigned. write_file
 * puts the result on disk.
 */
#include "dro_writer.h"

#include <fstream>

namespace dro {

namespace {

enum : uint16_t {
    PIT_CHANNEL0 = 0x40,
    PIT_COMMAND = 0x43,
    FM_INDEX = 0x388,
    FM_DATA = 0x389,
};
// Codes 0..127 address the first chip; two of them are the delay codes.
enum : uint8_t { MAX_CODES = 126 };
// The timer's input clock in Hz; a tick lasts as many of these clocks as the divisor says.
constexpr uint64_t PIT_HZ = 1193182;

// Channel 0 as the record programs it: the clocks elapsed at each tick.
class TimerReplay {
  public:
    void port_write(const host::PortWrite& write) {
        // The top two bits choose the channel and the next two the access mode. 0x36 is channel 0
        // with mode 3, low byte then high byte. Mode 0 only latches the count for reading, so it
        // must not change how the divisor is loaded.
        if (write.port == PIT_COMMAND && write.value >> 6 == 0 && (write.value >> 4 & 3) != 0) {
            access_ = write.value >> 4 & 3;
            low_next_ = true;
        } else if (write.port == PIT_CHANNEL0) {
            // Modes 1 and 2 set the divisor with a single byte and take the other as 0. Mode 3
            // needs two writes, and the old rate holds until the high byte arrives.
            if (access_ == 1) {
                set_divisor(write.tick, write.value);
            } else if (access_ == 2) {
                set_divisor(write.tick, static_cast<uint32_t>(write.value) << 8);
            } else if (low_next_) {
                low_ = write.value;
                low_next_ = false;
            } else {
                set_divisor(write.tick, low_ | static_cast<uint32_t>(write.value) << 8);
                low_next_ = true;
            }
        }
    }
    // Computed from the total clocks each time, so rounding down does not add up over a run. At
    // the power-on rate tick 18 gives 18 * 65536 * 1000 / 1193182 = 988 ms.
    uint64_t milliseconds_at(uint64_t tick) const {
        return (base_clocks_ + (tick - base_tick_) * period_) * 1000 / PIT_HZ;
    }

  private:
    // The clocks run so far are added up at the old period before it is replaced; otherwise the
    // new rate would also apply to ticks already past. A divisor of 0 stands for 65536.
    void set_divisor(uint64_t tick, uint32_t divisor) {
        base_clocks_ += (tick - base_tick_) * period_;
        base_tick_ = tick;
        period_ = divisor == 0 ? 0x10000 : divisor;
    }

    uint64_t base_tick_ = 0;
    uint64_t base_clocks_ = 0;
    uint32_t period_ = 0x10000; // the power-on rate
    uint8_t access_ = 3;
    bool low_next_ = true;
    uint8_t low_ = 0;
};

struct RegisterWrite {
    uint8_t reg;
    uint8_t value;
    uint64_t ms;
};

// Low byte first, as the capture's header fields need; put32 relies on this for its two halves.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

std::vector<uint8_t> encode(const std::vector<host::PortWrite>& writes, std::string& error) {
    TimerReplay timer;
    std::vector<RegisterWrite> registers;
    // Negative until a register is selected, so data written before that is dropped. The selection
    // stays for further data writes.
    int index = -1;
    for (const host::PortWrite& write : writes) {
        timer.port_write(write);
        if (write.port == FM_INDEX) {
            index = write.value;
        } else if (write.port == FM_DATA && index >= 0) {
            registers.push_back(
                {static_cast<uint8_t>(index), write.value, timer.milliseconds_at(write.tick)});
        }
    }

    std::vector<uint8_t> codemap;
    int code_of[256];
    std::fill(std::begin(code_of), std::end(code_of), -1);
    for (const RegisterWrite& w : registers) {
        // Codes are given in order of first use. The 127th different register fails, so at most
        // codes 0..125 are taken and the two delay codes still fit below 128.
        if (code_of[w.reg] < 0) {
            if (codemap.size() == MAX_CODES) {
                error = "more registers written than a capture's code map holds";
                return {};
            }
            code_of[w.reg] = static_cast<int>(codemap.size());
            codemap.push_back(w.reg);
        }
    }
    const uint8_t short_delay = static_cast<uint8_t>(codemap.size());
    const uint8_t long_delay = static_cast<uint8_t>(codemap.size() + 1);

    std::vector<uint8_t> data;
    uint64_t start = registers.empty() ? 0 : registers.front().ms;
    uint64_t now = start;
    for (const RegisterWrite& w : registers) {
        uint64_t delay = w.ms - now;
        now = w.ms;
        // Short delays count 1..256 ms, long ones 256..65,536 ms.
        while (delay >= 256) {
            // The byte holds units - 1, so one pair covers at most 256 units. A delay of 700 ms
            // becomes a long pair with byte 1 (512 ms) and a short pair with byte 187 (188 ms).
            uint64_t units = std::min<uint64_t>(delay / 256, 256);
            data.push_back(long_delay);
            data.push_back(static_cast<uint8_t>(units - 1));
            delay -= units * 256;
        }
        // No pair is written for a delay of 0, because the byte 0 already means 1 ms.
        if (delay > 0) {
            data.push_back(short_delay);
            data.push_back(static_cast<uint8_t>(delay - 1));
        }
        data.push_back(static_cast<uint8_t>(code_of[w.reg]));
        data.push_back(w.value);
    }

    std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(out, 2); // version 2.0
    put16(out, 0);
    // The length counts pairs, delays included; data grows by two bytes at a time, so the division
    // is exact.
    put32(out, static_cast<uint32_t>(data.size() / 2));
    put32(out, static_cast<uint32_t>(now - start));
    out.push_back(0); // OPL2
    out.push_back(0); // register/value pairs interleaved
    out.push_back(0); // no compression
    out.push_back(short_delay);
    out.push_back(long_delay);
    out.push_back(static_cast<uint8_t>(codemap.size()));
    out.insert(out.end(), codemap.begin(), codemap.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool write_file(const std::string& path, const std::vector<host::PortWrite>& writes,
                std::string& error) {
    std::vector<uint8_t> bytes = encode(writes, error);
    // Empty means failure only: a run without FM writes still gives a header.
    if (bytes.empty()) {
        return false;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that an error in writing out the last buffered bytes also shows
    // in the stream's state.
    file.close();
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace dro
