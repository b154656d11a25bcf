// The lh5 encoder: LZ77 over an 8 KB window with a binary tree of its
// strings, an optimal parse under costs taken from the block's own
// statistics, blocks split and parsed again in rounds, and per-block
// canonical codes (lengths at most 16, chosen for the block's whole size
// with the header that sends them) sent through the pre-tree.
#pragma once

#include "pack_util.h"

#include <memory>

namespace pack {

namespace lh5 {
class BitWriter;
}

enum : int { LEVEL_FAST = 1, LEVEL_STRONG = 2 };

// Files are packed in chunks of this size, independently of each other
// (their matches reach back into the chunk before): the stream does not
// depend on how many are packed at once.
enum : uint32_t { LH5_CHUNK_BYTES = 1 << 20 };

// Threads for jobs independent packing jobs: as many as pay, the machine has
// and the encoder allows.
size_t lh5_threads(size_t jobs);

// The packed stream of size bytes of data; empty for empty data. The stream
// can be larger than the data (incompressible input): the caller stores
// those files. With blocks, the number of blocks the stream has goes there.
Bytes lh5_encode(const uint8_t* data, size_t size, int level = LEVEL_FAST,
                 uint64_t* blocks = nullptr);

// The same stream for a file fed a piece at a time, holding only a batch of
// chunks (one per thread) and the window before them.
class Lh5Stream {
  public:
    Lh5Stream(uint64_t file_size, int level);
    ~Lh5Stream();
    // The next bytes of the file; packed bytes ready so far are appended to
    // out.
    void feed(const uint8_t* data, size_t size, Bytes& out);
    // After the file's last byte: the rest of the stream into out. Throws
    // Failure when fewer or more bytes came than file_size.
    void finish(Bytes& out);

  private:
    void pack_batch(uint64_t batch_end, Bytes& out);

    uint64_t file_size_;
    int level_;
    size_t batch_chunks_;
    Bytes window_;              // the file from window_start_ on
    uint64_t window_start_ = 0; // offset of window_[0] in the file
    uint64_t fed_ = 0;
    uint64_t next_chunk_ = 0;
    std::unique_ptr<lh5::BitWriter> bits_;
};

} // namespace pack
