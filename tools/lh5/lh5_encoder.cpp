#include "lh5_encoder.h"

#include "lh5_internal.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace pack {
namespace {

using namespace lh5;

// Where the first parse takes its costs from.
enum Start { ROUGH_MODEL, LAZY_PARSE };

struct Params {
    int tree_depth;       // tree nodes examined per position
    int nice_length;      // a match this long is taken without a parse around it
    int parse_passes;     // optimal parses over a chunk, each under the last one's statistics
    int block_passes;     // further parses of each block under its own statistics
    int whole_bit_passes; // then under the whole bits of its own code
    bool whole_bits_when_settled; // those also when the block settled before its passes ran out
    int split_marks;              // candidate block boundaries per chunk
    Start start; // costs of the first parse: a rough model or a lazy parse's statistics
    int rounds;  // splits of the chunk, each followed by the parses of the blocks it made
};

// The default on large files: the first statistics from a quick lazy
// parse, one optimal parse, then the chunk split into blocks three times
// over, each new block parsed up to twice more under its own statistics
// and, where it has not settled by then, once under its code's whole bits
// (as many parses as three under the statistics, for 0.04 % less and 2 %
// fewer blocks; a whole-bit pass every time gives 0.06 % and 2 % for 5 %
// more time).
const Params FAST = {64, 96, 1, 2, 1, false, 512, LAZY_PARSE, 3};
// The stronger level packs each chunk under several settings and keeps the
// smallest result: how well a parse settles is sensitive to where it starts.
const Params STRONG[] = {
    {24, 96, 2, 3, 1, true, 512, ROUGH_MODEL, 3},
    {12, 96, 2, 3, 1, true, 512, ROUGH_MODEL, 3},
    {28, 96, 2, 3, 1, true, 512, ROUGH_MODEL, 3},
    {64, 256, 3, 6, 1, true, 2048, ROUGH_MODEL, 4},
    {4096, 256, 4, 6, 1, true, 2048, ROUGH_MODEL, 6},
    {24, 96, 2, 3, 1, true, 512, LAZY_PARSE, 3},
    {4096, 256, 4, 6, 1, true, 2048, LAZY_PARSE, 6},
};
// The default level packs small files under the first of them only and
// spends the time on the polish's search of each block's parse under moved
// prices instead (SMALL_FILE_POLISH): the first and the fourth set without
// that search made a thousand files of 4 KB 0.3 % larger in the same time
// (the fourth's deeper tree and more passes took half of it) and GPL-2 14
// bytes larger.
const Params SMALL_FILE_SETS[] = {STRONG[0]};
enum { SMALL_FILE = 64 * 1024 };

// What the smallest result gets after that: small files can take far more
// effort than large ones at little cost in all.
struct Polish {
    int window;          // written literal/length lengths at most this far from Huffman's
    int boundary_rounds; // rounds of moving the boundaries between blocks
    bool blocks;         // each block parsed again under its exact size while that pays,
    bool search;         // then under its code's prices moved one way at a time,
    int restarts;        // and restarted that often from shaken statistics; then the
                         // cuts between the blocks moved again
};
// Large files: only the pre-tree, the zero runs and the position code
// chosen for the block's size. Small files: the literal/length lengths too,
// the boundaries moved, each block parsed again under the whole bits of its
// exact code and under those prices moved (about the time of the split
// rounds); at the stronger level each block's parse also restarted 16
// times.
const Polish LARGE_FILE_POLISH = {0, 0, false, false, 0};
const Polish SMALL_FILE_POLISH = {2, 1, true, true, 0};
const Polish SMALL_FILE_STRONG_POLISH = {2, 1, true, true, 16};

// The settings a chunk is packed under, the smallest result kept.
struct ParamsRange {
    const Params* first;
    size_t count;
    Polish polish;
};

ParamsRange params_for(uint64_t file_size, int level) {
    Polish polish = file_size > SMALL_FILE  ? LARGE_FILE_POLISH
                    : level >= LEVEL_STRONG ? SMALL_FILE_STRONG_POLISH
                                            : SMALL_FILE_POLISH;
    if (level >= LEVEL_STRONG)
        return {STRONG, sizeof STRONG / sizeof STRONG[0], polish};
    if (file_size <= SMALL_FILE)
        return {SMALL_FILE_SETS, sizeof SMALL_FILE_SETS / sizeof SMALL_FILE_SETS[0], polish};
    return {&FAST, 1, polish};
}

// A chunk's parse, cut into blocks, and the matches it was made from.
struct ChunkResult {
    ChunkMatches found;
    std::vector<Symbol> symbols;
    std::vector<BlockRange> blocks;
    uint64_t bits = UINT64_MAX;
};

enum { MAX_THREADS = 8 };

// data[begin, end) parsed and cut into blocks: chunks are packed
// independently of each other, their matches reaching back into the
// previous chunk. With compare, its size in bits as it will be written
// with lengths at most window from Huffman's (else 0).
ChunkResult parse_chunk(const uint8_t* data, size_t size, size_t begin, size_t end,
                        const Params& params, int window, bool compare) {
    ChunkResult result;
    ChunkMatches& found = result.found;
    // The finder sees the chunk and the window before it, so its positions
    // stay small whatever the size of the file.
    size_t base = begin > LH5_WINDOW ? begin - LH5_WINDOW : 0;
    MatchFinder finder(data + base, size - base, params.tree_depth, params.nice_length);
    finder.prime(begin - base);
    found.begin = begin;
    finder.find(begin - base, end - base, found.offsets, found.matches);
    ChunkParse chunk{data,
                     found,
                     params.block_passes,
                     params.whole_bit_passes,
                     params.whole_bits_when_settled,
                     {},
                     {},
                     {},
                     {}};
    BlockPlan& plan = chunk.plan;
    ParseSpace& space = chunk.space;
    std::vector<Symbol> symbols, best;

    // Parses under costs from the previous parse's statistics; keep the
    // cheapest.
    Costs& costs = chunk.costs;
    if (params.start == LAZY_PARSE) {
        lazy_parse(data, begin, end, found, best);
        costs_from_stats(stats_of(best.data(), best.size()), costs);
    } else
        initial_costs(data + begin, end - begin, costs);
    uint64_t best_bits = UINT64_MAX;
    for (int pass = 0; pass < params.parse_passes; ++pass) {
        symbols.clear();
        optimal_parse(data, begin, end, found, costs, space, symbols);
        // (A single parse needs no comparing.)
        uint64_t bits =
            params.parse_passes == 1 ? 0 : parse_bits(symbols, params.split_marks, plan);
        if (bits < best_bits) {
            best_bits = bits;
            best = symbols;
        }
        costs_from_stats(stats_of(symbols.data(), symbols.size()), costs);
    }

    // Split into blocks and parse each block again under its own statistics
    // while that pays; then split the result again, and so on while the
    // chunk gets smaller. A block that comes out of a split as it went in
    // is not parsed again.
    std::vector<BlockRange> blocks = split_blocks(best, params.split_marks);
    uint64_t bits = settle_blocks(chunk, begin, best, blocks, {});
    for (int round = 1; round < params.rounds; ++round) {
        std::vector<Symbol> again = best;
        std::vector<BlockRange> again_blocks = split_blocks(again, params.split_marks, &blocks);
        uint64_t again_bits = settle_blocks(chunk, begin, again, again_blocks, blocks);
        if (again_bits >= bits)
            break;
        bits = again_bits;
        best.swap(again);
        blocks.swap(again_blocks);
    }
    result.bits = 0;
    if (compare)
        for (const BlockRange& block : blocks)
            result.bits += block_bits_cheapest(
                stats_of(best.data() + block.first, block.last - block.first), window, plan);
    result.symbols.swap(best);
    result.blocks.swap(blocks);
    return result;
}

// The chunk's blocks searched further, as polish says.
void polish_chunk(const uint8_t* data, size_t begin, const Params& params, const Polish& polish,
                  ChunkResult& result) {
    ChunkParse chunk{data,
                     result.found,
                     params.block_passes,
                     params.whole_bit_passes,
                     params.whole_bits_when_settled,
                     {},
                     {},
                     {},
                     {}};
    if (polish.boundary_rounds)
        move_boundaries(chunk, begin, result.symbols, result.blocks, polish.boundary_rounds);
    if (!polish.blocks)
        return;
    std::vector<Symbol> symbols, block;
    size_t offset = begin;
    for (BlockRange& range : result.blocks) {
        block.assign(result.symbols.begin() + static_cast<std::ptrdiff_t>(range.first),
                     result.symbols.begin() + static_cast<std::ptrdiff_t>(range.last));
        size_t length = 0;
        for (const Symbol& s : block)
            length += static_cast<size_t>(s.length());
        polish_block(chunk, offset, block, polish.window, polish.search, polish.restarts);
        range = {symbols.size(), symbols.size() + block.size()};
        symbols.insert(symbols.end(), block.begin(), block.end());
        offset += length;
    }
    result.symbols.swap(symbols);
    recut_boundaries(result.symbols, result.blocks, polish.window);
}

// Packs chunk under every setting of params and writes the smallest; the
// number of blocks it wrote.
size_t encode_chunk_best(const uint8_t* data, size_t size, size_t begin, size_t end,
                         ParamsRange params, BitWriter& out) {
    ChunkResult best;
    size_t chosen = 0;
    for (size_t i = 0; i < params.count; ++i) {
        ChunkResult trial = parse_chunk(data, size, begin, end, params.first[i],
                                        params.polish.window, params.count > 1);
        if (i == 0 || trial.bits < best.bits) {
            best = std::move(trial);
            chosen = i;
        }
    }
    polish_chunk(data, begin, params.first[chosen], params.polish, best);
    BlockPlan plan;
    for (const BlockRange& block : best.blocks) {
        block_bits_cheapest(stats_of(best.symbols.data() + block.first, block.last - block.first),
                            params.polish.window, plan);
        write_block(out, best.symbols.data() + block.first, block.last - block.first, plan);
    }
    return best.blocks.size();
}

// The chunks [first, first + count) of a file whose bytes from offset
// window_start on are in window[0, window_size): each chunk's bits in parts,
// and the number of blocks they make. The window must hold the 8 KB before
// the first chunk and reach 2 bytes past the last one, or to the end of the
// file.
uint64_t encode_chunks(const uint8_t* window, size_t window_size, uint64_t window_start,
                       uint64_t file_size, size_t first, size_t count, ParamsRange params,
                       std::vector<BitWriter>& parts) {
    parts.assign(count, BitWriter());
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> blocks{0};
    auto work = [&] {
        for (size_t c; (c = next++) < count;) {
            uint64_t begin = (first + c) * uint64_t{LH5_CHUNK_BYTES};
            uint64_t end = std::min<uint64_t>(file_size, begin + LH5_CHUNK_BYTES);
            blocks +=
                encode_chunk_best(window, window_size, static_cast<size_t>(begin - window_start),
                                  static_cast<size_t>(end - window_start), params, parts[c]);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < lh5_threads(count); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return blocks;
}

} // namespace

size_t lh5_threads(size_t jobs) {
    return std::min<size_t>({jobs, MAX_THREADS, std::max(1u, std::thread::hardware_concurrency())});
}

Bytes lh5_encode(const uint8_t* data, size_t size, int level, uint64_t* blocks) {
    if (blocks)
        *blocks = 0;
    if (size == 0)
        return {};
    // Chunks on as many threads as pay; the stream does not depend on how
    // many.
    size_t chunks = (size + LH5_CHUNK_BYTES - 1) / LH5_CHUNK_BYTES;
    std::vector<BitWriter> parts;
    uint64_t made = encode_chunks(data, size, 0, size, 0, chunks, params_for(size, level), parts);
    if (blocks)
        *blocks = made;
    BitWriter writer;
    for (const BitWriter& part : parts)
        writer.append(part);
    return writer.finish();
}

Lh5Stream::Lh5Stream(uint64_t file_size, int level)
    : file_size_(file_size), level_(level),
      batch_chunks_(lh5_threads((file_size + LH5_CHUNK_BYTES - 1) / LH5_CHUNK_BYTES)),
      bits_(std::make_unique<BitWriter>()) {}

Lh5Stream::~Lh5Stream() = default;

void Lh5Stream::feed(const uint8_t* data, size_t size, Bytes& out) {
    window_.insert(window_.end(), data, data + size);
    fed_ += size;
    if (fed_ > file_size_)
        throw Failure("the file changed size while it was packed");
    // A batch of chunks is packed once the window holds them and the 2
    // bytes the match finder looks ahead past the last.
    uint64_t batch_bytes = uint64_t{batch_chunks_} * LH5_CHUNK_BYTES;
    while (true) {
        uint64_t batch_end = std::min(file_size_, next_chunk_ * LH5_CHUNK_BYTES + batch_bytes);
        if (batch_end <= next_chunk_ * uint64_t{LH5_CHUNK_BYTES})
            return;
        if (fed_ < std::min(file_size_, batch_end + 2))
            return;
        pack_batch(batch_end, out);
    }
}

void Lh5Stream::pack_batch(uint64_t batch_end, Bytes& out) {
    size_t first = static_cast<size_t>(next_chunk_);
    size_t count = static_cast<size_t>(
        (batch_end - next_chunk_ * LH5_CHUNK_BYTES + LH5_CHUNK_BYTES - 1) / LH5_CHUNK_BYTES);
    std::vector<BitWriter> parts;
    encode_chunks(window_.data(), window_.size(), window_start_, file_size_, first, count,
                  params_for(file_size_, level_), parts);
    for (const BitWriter& part : parts)
        bits_->append(part);
    bits_->take_bytes(out);
    next_chunk_ += count;
    // Keep the window the next chunk's matches reach back into.
    uint64_t keep_from = batch_end > LH5_WINDOW ? batch_end - LH5_WINDOW : 0;
    if (keep_from > window_start_) {
        window_.erase(window_.begin(),
                      window_.begin() + static_cast<std::ptrdiff_t>(keep_from - window_start_));
        window_start_ = keep_from;
    }
}

void Lh5Stream::finish(Bytes& out) {
    if (fed_ != file_size_)
        throw Failure("the file changed size while it was packed");
    if (next_chunk_ * uint64_t{LH5_CHUNK_BYTES} < file_size_)
        pack_batch(file_size_, out);
    Bytes rest = bits_->finish();
    out.insert(out.end(), rest.begin(), rest.end());
}

} // namespace pack
