// A BlockConsumer that computes the CRC-16 on a second thread, through a
// small ring of blocks, while the decoder goes on: `test` then runs at the
// decoder's speed.
#pragma once

#include "entry_verdict.h"

#include <atomic>
#include <memory>
#include <thread>

namespace pack {

class CrcFollower : public BlockConsumer {
  public:
    CrcFollower();
    ~CrcFollower();
    void block(const uint8_t* bytes, size_t size) override;
    // Waits for the blocks handed over so far; the CRC of them all, and a
    // fresh start for the next entry.
    uint16_t crc() override;

  private:
    enum { RING_BLOCKS = 128, BLOCK_BYTES = 8192 };
    void follow();

    std::unique_ptr<uint8_t[]> ring_;
    uint16_t sizes_[RING_BLOCKS];
    std::atomic<size_t> produced_{0}, consumed_{0};
    std::atomic<bool> quit_{false};
    uint16_t crc_ = 0;
    std::thread thread_;
};

} // namespace pack
