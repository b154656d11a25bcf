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
    int chain_depth;  // hash-chain candidates examined per position
    int nice_length;  // a match this long is taken without a parse around it
    int parse_passes; // optimal parses over a chunk, each under the last one's statistics
    int block_passes; // further parses of each block under its own statistics
    int split_marks;  // candidate block boundaries per chunk
    Start start;      // costs of the first parse: a rough model or a lazy parse's statistics
};

// The default on large files: the first statistics from a quick lazy
// parse, one optimal parse, up to two more per block.
const Params FAST = {24, 96, 1, 2, 512, LAZY_PARSE};
// The stronger level packs each chunk under several settings and keeps the
// smallest result: how well a parse settles is sensitive to where it starts.
// The default level does the same for small files, where it costs nothing.
const Params STRONG[] = {
    {24, 96, 2, 3, 512, ROUGH_MODEL},     {12, 96, 2, 3, 512, ROUGH_MODEL},
    {28, 96, 2, 3, 512, ROUGH_MODEL},     {64, 256, 3, 6, 2048, ROUGH_MODEL},
    {4096, 256, 4, 6, 2048, ROUGH_MODEL}, {24, 96, 2, 3, 512, LAZY_PARSE},
    {4096, 256, 4, 6, 2048, LAZY_PARSE},
};
enum { SMALL_FILE = 64 * 1024 };

enum { CHUNK_BYTES = 1 << 20, MAX_THREADS = 8 };

// data[begin, end) as whole blocks: chunks are packed independently of each
// other, their matches reaching back into the previous chunk.
void encode_chunk(const uint8_t* data, size_t size, size_t begin, size_t end, const Params& params,
                  BitWriter& writer) {
    // The finder sees the chunk and the window before it, so its positions
    // stay small whatever the size of the file.
    size_t base = begin > LH5_WINDOW ? begin - LH5_WINDOW : 0;
    MatchFinder finder(data + base, size - base, params.chain_depth, params.nice_length);
    finder.prime(begin - base);
    ChunkMatches found;
    found.begin = begin;
    finder.find(begin - base, end - base, found.offsets, found.matches);
    BlockPlan plan;
    ParseSpace space;
    std::vector<Symbol> symbols, best, trial;

    // Parses under costs from the previous parse's statistics; keep the
    // cheapest.
    Costs costs;
    if (params.start == LAZY_PARSE) {
        lazy_parse(data, begin, end, found, best);
        costs_from_stats(stats_of(best.data(), best.size()), costs);
    } else
        initial_costs(data + begin, end - begin, costs);
    uint64_t best_bits = UINT64_MAX;
    for (int pass = 0; pass < params.parse_passes; ++pass) {
        symbols.clear();
        optimal_parse(data, begin, end, found, costs, space, symbols);
        uint64_t bits = parse_bits(symbols, params.split_marks, plan);
        if (bits < best_bits) {
            best_bits = bits;
            best = symbols;
        }
        costs_from_stats(stats_of(symbols.data(), symbols.size()), costs);
    }

    // Split into blocks, then parse each block again under its own
    // statistics while that pays.
    size_t offset = begin;
    for (const BlockRange& block : split_blocks(best, params.split_marks)) {
        size_t length = 0;
        for (size_t i = block.first; i < block.last; ++i)
            length += best[i].length();
        symbols.assign(best.begin() + static_cast<std::ptrdiff_t>(block.first),
                       best.begin() + static_cast<std::ptrdiff_t>(block.last));
        Stats stats = stats_of(symbols.data(), symbols.size());
        uint64_t bits = block_bits(stats, plan);
        for (int pass = 0; pass < params.block_passes; ++pass) {
            costs_from_stats(stats, costs);
            trial.clear();
            optimal_parse(data, offset, offset + length, found, costs, space, trial);
            if (trial.size() > LH5_MAX_BLOCK)
                break;
            Stats trial_stats = stats_of(trial.data(), trial.size());
            uint64_t trial_bits = block_bits(trial_stats, plan);
            if (trial_bits >= bits)
                break;
            bits = trial_bits;
            stats = trial_stats;
            symbols.swap(trial);
        }
        block_bits(stats, plan);
        write_block(writer, symbols.data(), symbols.size(), plan);
        offset += length;
    }
}

} // namespace

Bytes lh5_encode(const uint8_t* data, size_t size, int level) {
    if (size == 0)
        return {};
    // Chunks on as many threads as pay; the stream does not depend on how
    // many.
    size_t chunks = (size + CHUNK_BYTES - 1) / CHUNK_BYTES;
    std::vector<BitWriter> parts(chunks);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t c; (c = next++) < chunks;) {
            size_t begin = c * CHUNK_BYTES, end = std::min(size, begin + CHUNK_BYTES);
            if (level < LEVEL_STRONG && size > SMALL_FILE) {
                encode_chunk(data, size, begin, end, FAST, parts[c]);
                continue;
            }
            bool first = true;
            for (const Params& params : STRONG) {
                BitWriter trial;
                encode_chunk(data, size, begin, end, params, trial);
                if (first || trial.bits() < parts[c].bits())
                    parts[c] = std::move(trial);
                first = false;
            }
        }
    };
    size_t threads =
        std::min<size_t>({chunks, MAX_THREADS, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    BitWriter writer;
    for (const BitWriter& part : parts)
        writer.append(part);
    return writer.finish();
}

} // namespace pack
