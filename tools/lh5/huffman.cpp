#include "huffman.h"

#include <algorithm>

namespace pack {

int build_code_lengths(const uint32_t* freq, int symbols, int limit, uint8_t* lengths) {
    // Sort keys: frequency above, symbol below (symbols < 1024).
    uint64_t keys[1024];
    int used = 0;
    for (int s = 0; s < symbols; ++s) {
        lengths[s] = 0;
        if (freq[s])
            keys[used++] = static_cast<uint64_t>(freq[s]) << 10 | static_cast<uint64_t>(s);
    }
    if (used <= 1)
        return used;
    std::sort(keys, keys + used);
    int order[1024];
    for (int i = 0; i < used; ++i)
        order[i] = static_cast<int>(keys[i] & 1023);

    // Two-queue Huffman: leaves in weight order, inner nodes appear in
    // weight order by construction.
    uint64_t weight[2048];
    int parent[2048];
    for (int i = 0; i < used; ++i)
        weight[i] = freq[order[i]];
    int leaf = 0, inner = used, next = used;
    auto take = [&]() {
        if (leaf < used && (inner >= next || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    while (next < 2 * used - 1) {
        int a = take(), b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    int depth[2048];
    depth[2 * used - 2] = 0;
    for (int i = 2 * used - 3; i >= 0; --i)
        depth[i] = depth[parent[i]] + 1;

    int count[64] = {};
    for (int i = 0; i < used; ++i)
        ++count[std::min(depth[i], 63)];
    // Deep leaves are folded to the limit and the code space is restored by
    // lengthening the deepest shorter codes, as zlib does.
    int overflow = 0;
    for (int l = limit + 1; l < 64; ++l) {
        overflow += count[l];
        count[limit] += count[l];
        count[l] = 0;
    }
    if (overflow) {
        // Kraft sum in units of 2^-limit.
        uint64_t kraft = 0;
        for (int l = 1; l <= limit; ++l)
            kraft += static_cast<uint64_t>(count[l]) << (limit - l);
        while (kraft > (1ull << limit)) {
            int l = limit - 1;
            while (count[l] == 0)
                --l;
            --count[l];
            count[l + 1] += 2;
            --count[limit];
            kraft -= 1;
        }
    }
    // Lightest symbols take the longest codes.
    int i = 0;
    for (int l = limit; l >= 1; --l)
        for (int k = 0; k < count[l]; ++k)
            lengths[order[i++]] = static_cast<uint8_t>(l);
    return used;
}

void build_codes(const uint8_t* lengths, int symbols, uint16_t* codes) {
    int count[MAX_CODE_LENGTH + 2] = {};
    for (int s = 0; s < symbols; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    uint32_t next[MAX_CODE_LENGTH + 2] = {};
    uint32_t code = 0;
    for (int l = 1; l <= MAX_CODE_LENGTH; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    for (int s = 0; s < symbols; ++s)
        codes[s] = lengths[s] ? static_cast<uint16_t>(next[lengths[s]]++) : 0;
}

} // namespace pack
