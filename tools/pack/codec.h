// The installer's own CRC-16 and lh5 decoder, driven by the tool: packed
// bytes from a source, unpacked blocks to a sink.
#pragma once

#include "pack_util.h"

#include <functional>
#include <string>

namespace pack {

uint16_t crc16(const uint8_t* bytes, size_t size);

// A CRC-16 computed block by block.
class Crc16 {
  public:
    void add(const uint8_t* bytes, size_t size);
    uint16_t value() const { return crc_; }

  private:
    uint16_t crc_ = 0;
};

// Where an entry's packed bytes come from: at most max of them into into,
// 0 when none are left.
struct PackedSource {
    virtual size_t read(uint8_t* into, size_t max) = 0;

  protected:
    ~PackedSource() = default;
};

// The decoder's packed bytes from now on come from source, through a fresh
// read-ahead (the archive walk's lh5 entries, archive/entry_walk.h).
void decode_from(PackedSource& source);
// Of the current entry's packed bytes, those the read-ahead holds that the
// decoder has not taken.
size_t decode_read_ahead_held();

// Takes each unpacked block, at most 8192 bytes, in order.
using BlockSink = std::function<void(const uint8_t* block, size_t size)>;

struct DecodeResult {
    bool ok = true;       // false: stopped, error says why
    bool overran = false; // the stream ran out before unpacked_size bytes
    uint32_t unread = 0;  // packed bytes the decoder never asked for
    std::string error;
};

// Decodes an lh5 stream of packed_size bytes into unpacked_size bytes as the
// installer does: it stops at a corrupt code table (the installer's fatal
// box) and, before handing the block over, when the stream runs out.
DecodeResult lh5_decode(PackedSource& source, uint32_t packed_size, uint32_t unpacked_size,
                        const BlockSink& sink);

// The same over bytes in memory, into out; false with why.
bool lh5_decode(const uint8_t* packed, size_t packed_size, size_t unpacked_size, Bytes& out,
                std::string& error);

} // namespace pack
