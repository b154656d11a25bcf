// The parts of the lh5 encoder: block statistics and codes, the block
// writer, the cost model, the match finder and the parses, and the block
// splitter. lh5_encoder.cpp puts them together.
#pragma once

#include "lh5_format.h"
#include "pack_util.h"

#include <vector>

namespace pack::lh5 {

struct Symbol {
    uint16_t code;     // 0..255 literal, 256..509 match of length code - 253
    uint16_t position; // distance - 1, for matches
    int length() const { return code < LH5_LITERALS ? 1 : code - 253; }
};

struct Match {
    uint16_t length;
    uint16_t distance;
};

// ------------------------------------------------------------ lh5_blocks.cpp
// Bits most significant first, gathered in a 64-bit accumulator.
class BitWriter {
  public:
    void put(uint32_t value, int bits) {
        if (bits == 0)
            return;
        acc_ = acc_ << bits | (value & ((1ull << bits) - 1));
        held_ += bits;
        while (held_ >= 8) {
            held_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> held_));
        }
    }
    uint64_t bits() const { return bytes_.size() * 8 + static_cast<uint64_t>(held_); }
    // Another writer's bits behind these.
    void append(const BitWriter& other) {
        for (uint8_t byte : other.bytes_)
            put(byte, 8);
        put(static_cast<uint32_t>(other.acc_), other.held_);
    }
    // The whole bytes so far, moved to the end of out; the bits of a
    // partial byte stay.
    void take_bytes(Bytes& out) {
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        bytes_.clear();
    }
    // The bytes, the last one padded with zero bits.
    Bytes finish() {
        if (held_)
            bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - held_)));
        held_ = 0;
        return std::move(bytes_);
    }

  private:
    Bytes bytes_;
    uint64_t acc_ = 0;
    int held_ = 0;
};

struct Stats {
    uint32_t code[LH5_SYMBOLS] = {};
    uint32_t position[LH5_POSITIONS] = {};
    uint64_t extra_bits = 0;
    uint32_t symbols = 0;

    void add(const Symbol& s, int sign = 1) {
        code[s.code] += sign;
        symbols += sign;
        if (s.code >= LH5_LITERALS) {
            int c = position_class(s.position);
            position[c] += sign;
            extra_bits += sign * (c > 1 ? c - 1 : 0);
        }
    }
};

// A code as the block header sends it: lengths, or a single value sent with
// a count of 0.
struct Code {
    int symbols = 0;
    uint8_t length[LH5_SYMBOLS] = {};
    int used = 0;
    int single = 0; // the value of a count-0 code
    int count = 0;  // lengths sent: one past the last nonzero
};

void make_code(Code& code, const uint32_t* freq, int symbols);

// The pre-tree symbols that send the literal/length lengths: 0 one zero,
// 1 a run of 3-18 zeros (4 bits), 2 a run of 20-531 zeros (9 bits), 3-18 a
// length 1-16.
struct LengthRun {
    uint8_t code;
    uint16_t extra;
};

struct BlockPlan {
    Code lit, pos, pre;
    std::vector<LengthRun> runs;
};

// The codes of a block with these statistics.
void plan_block(const Stats& stats, BlockPlan& plan);
// Bits of the block header the plan sends.
uint64_t header_bits(const BlockPlan& plan);
// The whole block: plans it and counts header and symbols.
uint64_t block_bits(const Stats& stats, BlockPlan& plan);
// The same with the codes' lengths chosen for the whole block's size, the
// bits that send them included: the position code's and the pre-tree's
// exactly, the zero runs the cheapest way, and the literal/length lengths
// at most window away from the Huffman code's (0: those as they are). The
// plan is the one to write.
uint64_t block_bits_cheapest(const Stats& stats, int window, BlockPlan& plan);
void write_block(BitWriter& w, const Symbol* symbols, size_t count, const BlockPlan& plan);
Stats stats_of(const Symbol* symbols, size_t count);

// ------------------------------------------------------------ lh5_parse.cpp
// Costs in sixteenths of a bit.
constexpr uint32_t COST_UNIT = 16;
struct Costs {
    uint32_t code[LH5_SYMBOLS];
    uint32_t position[LH5_POSITIONS]; // class code and extra bits
};

void costs_from_stats(const Stats& stats, Costs& costs);
// Whole bits from a block's codes: what each symbol costs if the block is
// written with these codes (a symbol without a code: two bits more than the
// longest).
void costs_from_plan(const BlockPlan& plan, Costs& costs);
// Before any statistics: literals by their order-0 frequency, matches by a
// rough length and distance model.
void initial_costs(const uint8_t* data, size_t size, Costs& costs);

enum { HASH_BITS = 16, TREE_RING = 1 << 14 };

// Matches from a binary tree of the window's strings: the strings that begin
// at the last 8 KB of positions, sorted, each position's node placed as the
// root of its hash bucket's tree and the older nodes split around it. Each
// search walks from the nearest strings to older ones and finds, for every
// length, the nearest match (the longest so far each time it improves).
class MatchFinder {
  public:
    MatchFinder(const uint8_t* data, size_t size, int tree_depth, int nice_length)
        : data_(data), size_(size), tree_depth_(tree_depth), nice_length_(nice_length),
          head_(1u << HASH_BITS, -1), son_(2 * TREE_RING, -1) {}

    // The matches at every position of [begin, end), none reaching past end:
    // for each position the improving (length, distance) pairs, nearest
    // first, so the nearest distance for a length is the first pair that
    // reaches it. Inside a match of nice length the search pauses.
    void find(size_t begin, size_t end, std::vector<uint32_t>& offsets,
              std::vector<Match>& matches);

    // The positions before a chunk that its matches may reach back to.
    void prime(size_t begin) {
        for (size_t i = begin > LH5_WINDOW ? begin - LH5_WINDOW : 0; i < begin; ++i)
            if (i + LH5_MIN_MATCH <= size_)
                insert(i, 0, nullptr);
    }

  private:
    uint32_t hash(size_t i) const {
        uint32_t v = data_[i] | data_[i + 1] << 8 | data_[i + 2] << 16;
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }
    // Puts position i into the tree; with matches, the improving matches
    // of at most longest bytes go there. The length of the longest found.
    int insert(size_t i, size_t longest, std::vector<Match>* matches);

    const uint8_t* data_;
    size_t size_;
    int tree_depth_;
    int nice_length_;
    std::vector<int32_t> head_;
    std::vector<int32_t> son_; // two children of each position, by position mod TREE_RING
};

struct ChunkMatches {
    size_t begin;
    std::vector<uint32_t> offsets;
    std::vector<Match> matches;
};

// The arrays of the optimal parse, kept from one parse to the next.
struct ParseSpace {
    std::vector<uint32_t> cost;
    std::vector<uint32_t> step;
};

// Cheapest symbols for data[begin, end) under costs, appended to out.
void optimal_parse(const uint8_t* data, size_t begin, size_t end, const ChunkMatches& found,
                   const Costs& costs, ParseSpace& space, std::vector<Symbol>& out);
// A quick first parse for the first statistics: the longest match where it
// is not beaten by one starting a byte later, else a literal.
void lazy_parse(const uint8_t* data, size_t begin, size_t end, const ChunkMatches& found,
                std::vector<Symbol>& out);

// ------------------------------------------------------------ lh5_split.cpp
// Symbols [first, last) of a block.
struct BlockRange {
    size_t first, last;
};

// Where to cut the symbols into blocks, chosen among about marks evenly
// spaced candidates and the first symbols of the blocks in keep; no block
// longer than its 16-bit count allows.
std::vector<BlockRange> split_blocks(const std::vector<Symbol>& symbols, int marks,
                                     const std::vector<BlockRange>* keep = nullptr);
// The size of a parse cut into blocks, as it would be written.
uint64_t parse_bits(const std::vector<Symbol>& symbols, int marks, BlockPlan& plan);

// ------------------------------------------------------------ lh5_settle.cpp
// What a chunk's parses share.
struct ChunkParse {
    const uint8_t* data;
    const ChunkMatches& found;
    int block_passes;             // parses of a block under its own statistics
    int whole_bit_passes;         // then under the whole bits of its own code
    bool whole_bits_when_settled; // those also when the first have settled early
    BlockPlan plan;
    ParseSpace space;
    Costs costs;
    std::vector<Symbol> trial;
};

// The symbols of a block that begins at byte offset, parsed again under
// their own statistics while that pays, in place; the block's size in bits.
uint64_t settle_block(ChunkParse& chunk, size_t offset, std::vector<Symbol>& symbols);
// The chunk's symbols, from byte begin on, cut into blocks: each block
// settled, the symbols and blocks replaced by the result; its size in
// bits. Blocks in settled (sorted) were settled before and stay as they
// are.
uint64_t settle_blocks(ChunkParse& chunk, size_t begin, std::vector<Symbol>& symbols,
                       std::vector<BlockRange>& blocks, const std::vector<BlockRange>& settled);

// ------------------------------------------------------------ lh5_polish.cpp
// More effort for small inputs, after the split rounds. Each boundary
// between two blocks moved by a few symbols either way while both blocks,
// settled again, get smaller; rounds times over.
void move_boundaries(ChunkParse& chunk, size_t begin, std::vector<Symbol>& symbols,
                     std::vector<BlockRange>& blocks, int rounds);
// A block's parse searched further under the block's exact size (its header
// included, lengths at most window from Huffman's): parses under the whole
// bits of its best code while they gain; with search, parses under that
// code's prices moved one way at a time, each kept when it leads to a
// smaller block; and restarts more from the block's statistics shaken at
// random. In place; the block's size in bits.
uint64_t polish_block(ChunkParse& chunk, size_t offset, std::vector<Symbol>& symbols, int window,
                      bool search, int restarts);
// The cuts between polished blocks moved by up to a few hundred symbols
// where the blocks, their parses as they are, get smaller at their exact
// sizes (lengths at most window from Huffman's).
void recut_boundaries(const std::vector<Symbol>& symbols, std::vector<BlockRange>& blocks,
                      int window);

} // namespace pack::lh5
