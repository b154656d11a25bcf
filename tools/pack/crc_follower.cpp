/*
 * Passes blocks from the calling thread to a second one that sums them, through a ring with one
 * writer and one reader. block fills slots and raises produced_, follow empties them and raises
 * consumed_, and crc queues an end marker and waits for the result. A slot is filled before
 * produced_ is raised with release order, so the reader's acquire load also sees its contents.
 */
#include "crc_follower.h"

#include <algorithm>
#include <cstring>

namespace pack {

CrcFollower::CrcFollower()
    : ring_(new uint8_t[RING_BLOCKS * BLOCK_BYTES]), thread_([this] { follow(); }) {}

CrcFollower::~CrcFollower() {
    quit_.store(true, std::memory_order_release);
    thread_.join();
}

void CrcFollower::follow() {
    Crc16 crc;
    for (;;) {
        size_t c = consumed_.load(std::memory_order_relaxed);
        if (c == produced_.load(std::memory_order_acquire)) {
            if (quit_.load(std::memory_order_acquire))
                return;
            std::this_thread::yield();
            continue;
        }
        size_t slot = c % RING_BLOCKS;
        // A block of size 0 marks an entry's end: its CRC goes back in the
        // slot, and the next entry starts from 0.
        if (sizes_[slot] == 0) {
            crc_ = crc.value();
            crc = Crc16();
        } else
            crc.add(&ring_[slot * BLOCK_BYTES], sizes_[slot]);
        consumed_.store(c + 1, std::memory_order_release);
    }
}

void CrcFollower::block(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        // A call with 20000 bytes fills three slots with 8192, 8192 and 3616; a call with none
        // fills no slot, so it cannot pass for the end marker.
        size_t n = std::min<size_t>(size, BLOCK_BYTES);
        size_t p = produced_.load(std::memory_order_relaxed);
        while (p - consumed_.load(std::memory_order_acquire) >= RING_BLOCKS)
            std::this_thread::yield();
        std::memcpy(&ring_[(p % RING_BLOCKS) * BLOCK_BYTES], bytes, n);
        sizes_[p % RING_BLOCKS] = static_cast<uint16_t>(n);
        produced_.store(p + 1, std::memory_order_release);
        bytes += n;
        size -= n;
    }
}

uint16_t CrcFollower::crc() {
    size_t p = produced_.load(std::memory_order_relaxed);
    while (p - consumed_.load(std::memory_order_acquire) >= RING_BLOCKS)
        std::this_thread::yield();
    sizes_[p % RING_BLOCKS] = 0;
    produced_.store(p + 1, std::memory_order_release);
    // crc_ needs no atomic: follow writes it before it raises consumed_ past the marker, and it is
    // read only after that.
    while (consumed_.load(std::memory_order_acquire) != p + 1)
        std::this_thread::yield();
    return crc_;
}

} // namespace pack
