// A test-side lh5 writer: a most-significant-bit-first bit writer and the
// pieces of a block (count, pre-tree, literal/length lengths, position
// lengths, symbols), each of which a test may override to build the exact
// stream it wants, plus a plain greedy encoder for round trips. Slow and
// simple on purpose: it is the independent side of the decoder's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "archive/lh5_format.h"

namespace lh5 {

// Builds lh5 streams bit by bit, either from raw data or from hand-made blocks. encode passes its
// data to tokenize, which yields literals and matches, then cuts the tokens into Blocks for
// write_block. That function counts symbols, derives whichever code lengths the block leaves open,
// writes the three length tables and then the tokens. All output goes through one BitWriter, and
// blocks follow each other without byte alignment, so the order of the puts is the format itself.
// Lengths alone are sent: canonical_codes rebuilds the codes from them.
enum : unsigned {
    SYMBOLS = LH5_SYMBOLS,
    POSITIONS = LH5_POSITIONS,
    PRETREE = LH5_PRETREE,
    MIN_MATCH = LH5_MIN_MATCH,
    MAX_MATCH = LH5_MAX_MATCH,
    WINDOW = LH5_WINDOW,
};

class BitWriter {
  public:
    // Sends the low width bits, highest first: put(5, 4) emits 0, 1, 0, 1. A width of 0 emits
    // nothing, which is how the codes of single-symbol tables cost no bits.
    void put(uint32_t value, unsigned width) {
        for (unsigned bit = width; bit-- > 0;) {
            put_bit((value >> bit) & 1);
        }
    }
    void put_bit(unsigned bit) {
        // The bit is ORed in whole, so it must be 0 or 1; a larger value would spoil the bits
        // already pending.
        pending_ = static_cast<uint8_t>(pending_ << 1 | bit);
        if (++used_ == 8) {
            bytes_.push_back(pending_);
            pending_ = 0;
            used_ = 0;
        }
        ++bits_;
    }
    uint64_t bits() const { return bits_; }
    // The bytes so far, the last one padded with zero bits.
    std::vector<uint8_t> bytes() const {
        // Pads a copy, so writing can go on afterwards from the unpadded state. Three pending bits
        // 101 come out as 10100000.
        std::vector<uint8_t> out = bytes_;
        if (used_ != 0) {
            out.push_back(static_cast<uint8_t>(pending_ << (8 - used_)));
        }
        return out;
    }

  private:
    std::vector<uint8_t> bytes_;
    uint8_t pending_ = 0;
    unsigned used_ = 0;
    uint64_t bits_ = 0;
};

// Canonical codes: by length, then by symbol, counted left-aligned in 16 bits.
inline std::vector<uint16_t> canonical_codes(const std::vector<uint8_t>& lengths) {
    std::vector<uint16_t> codes(lengths.size());
    // Lengths 1, 2, 2 move next through 0, 0x8000, 0xC000 and 0x10000, giving the codes 0, 10 and
    // 11. It is 32 bits wide because a complete code ends at 65536. Symbols of length 0 keep code
    // 0.
    uint32_t next = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] == length) {
                codes[symbol] = static_cast<uint16_t>(next >> (16 - length));
                next += 1U << (16 - length);
            }
        }
    }
    return codes;
}

// Huffman code lengths limited to 16 bits (frequencies are flattened until
// the limit holds). Needs two or more used symbols.
inline std::vector<uint8_t> huffman_lengths(std::vector<uint32_t> freq) {
    // Each pass builds a whole tree from the current frequencies and returns only if no leaf lies
    // deeper than 16.
    for (;;) {
        struct Node {
            uint64_t weight;
            // A leaf has left -1 and keeps its symbol in right; in an inner node both are indexes
            // into nodes.
            int left, right;
        };
        std::vector<Node> nodes;
        using Item = std::pair<uint64_t, int>;
        // Lightest first, with equal weights ordered by node index, so the same frequencies give
        // the same lengths on each run.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (size_t symbol = 0; symbol < freq.size(); ++symbol) {
            if (freq[symbol] != 0) {
                nodes.push_back({freq[symbol], -1, static_cast<int>(symbol)});
                queue.push({freq[symbol], static_cast<int>(nodes.size() - 1)});
            }
        }
        while (queue.size() > 1) {
            Item a = queue.top();
            queue.pop();
            Item b = queue.top();
            queue.pop();
            nodes.push_back({a.first + b.first, a.second, b.second});
            queue.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
        }
        std::vector<uint8_t> lengths(freq.size(), 0);
        unsigned longest = 0;
        std::function<void(int, unsigned)> walk = [&](int node, unsigned depth) {
            if (nodes[node].left < 0) {
                lengths[nodes[node].right] = static_cast<uint8_t>(depth);
                longest = std::max(longest, depth);
                return;
            }
            walk(nodes[node].left, depth + 1);
            walk(nodes[node].right, depth + 1);
        };
        // Here the need for two symbols shows: a lone one would be the root and get length 0, and
        // with none the queue has no top.
        walk(queue.top().second, 0);
        if (longest <= 16) {
            return lengths;
        }
        for (uint32_t& f : freq) {
            if (f != 0) {
                // Halving narrows the gap between frequent and rare symbols, and the + 1 keeps a
                // used symbol from dropping to 0 and losing its code: 1000 and 1 become 501 and 1.
                f = f / 2 + 1;
            }
        }
    }
}

// How many symbols occur; *only is the last of them (0 when none).
inline unsigned used_symbols(const std::vector<uint32_t>& freq, unsigned* only) {
    unsigned used = 0;
    *only = 0;
    for (size_t symbol = 0; symbol < freq.size(); ++symbol) {
        if (freq[symbol] != 0) {
            ++used;
            *only = static_cast<unsigned>(symbol);
        }
    }
    return used;
}

inline unsigned trimmed_count(const std::vector<uint8_t>& lengths) {
    // Ends just past the last nonzero length: 0, 1, 0, 0 gives 2, and all zeros give 0.
    unsigned n = static_cast<unsigned>(lengths.size());
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    return n;
}

// Lengths of the pre-tree or the position code; n is the count field
// (normally the lengths without trailing zeros).
inline void write_aux_lengths(BitWriter& w, const std::vector<uint8_t>& lengths, unsigned n,
                              unsigned count_bits, unsigned skip_index) {
    w.put(n, count_bits);
    unsigned i = 0;
    while (i < n) {
        unsigned length = lengths[i++];
        if (length < 7) {
            w.put(length, 3);
        } else {
            // From 7 up the length goes on in unary: 9 is 111, then two 1s for the excess over 7
            // and a closing 0.
            w.put(7, 3);
            for (unsigned one = 7; one < length; ++one) {
                w.put_bit(1);
            }
            w.put_bit(0);
        }
        // Once skip_index lengths are out, a 2-bit count of up to three zero lengths follows, and
        // those are not sent themselves. The field is written even when n equals skip_index, then
        // as 0; with a smaller n it does not appear.
        if (i == skip_index) {
            unsigned zeros = 0;
            while (zeros < 3 && i + zeros < n && lengths[i + zeros] == 0) {
                ++zeros;
            }
            w.put(zeros, 2);
            i += zeros;
        }
    }
}

// A code of one symbol: count 0, then the symbol.
inline void write_single(BitWriter& w, unsigned symbol, unsigned count_bits) {
    w.put(0, count_bits);
    w.put(symbol, count_bits);
}

// extra is sent as plain bits, extra_bits wide, right after the symbol's code.
struct PretreeItem {
    unsigned symbol, extra, extra_bits;
};

// The literal/length lengths as pre-tree symbols: 0 one zero, 1 3-18 zeros,
// 2 20-531 zeros, 3-18 a length of 1-16.
inline std::vector<PretreeItem> pretree_items(const std::vector<uint8_t>& lengths, unsigned n) {
    std::vector<PretreeItem> items;
    unsigned i = 0;
    while (i < n) {
        unsigned length = lengths[i++];
        if (length != 0) {
            items.push_back({length + 2, 0, 0});
            continue;
        }
        unsigned zeros = 1;
        while (i < n && lengths[i] == 0) {
            ++i;
            ++zeros;
        }
        if (zeros <= 2) {
            for (unsigned k = 0; k < zeros; ++k) {
                items.push_back({0, 0, 0});
            }
        } else if (zeros <= 18) {
            items.push_back({1, zeros - 3, 4});
        } else if (zeros == 19) {
            // 19 zeros fall between the two run ranges, so they go as one single zero and a run of
            // 15 + 3 = 18.
            items.push_back({0, 0, 0});
            items.push_back({1, 15, 4});
        } else {
            items.push_back({2, zeros - 20, 9});
        }
    }
    return items;
}

struct Token {
    uint16_t symbol;   // 0-255 a literal, 256-509 a match of length symbol - 253
    uint16_t position; // a match's distance - 1 (0-8191)
};

inline Token literal(uint8_t byte) {
    return {byte, 0};
}
inline Token match(unsigned length, unsigned distance) {
    // The distance must be at least 1: 0 would wrap to position 65535, outside the window.
    return {static_cast<uint16_t>(length + LH5_MATCH_BIAS), static_cast<uint16_t>(distance - 1)};
}

// The number of significant bits: position 0 is class 0, 1 is 1, 2-3 are 2, 4-7 are 3, and 8191 is
// 13.
inline unsigned position_class(unsigned position) {
    unsigned cls = 0;
    while (position != 0) {
        ++cls;
        position >>= 1;
    }
    return cls;
}

// One block. Empty length vectors are derived from the tokens; a single
// used symbol is sent as a count-0 code.
struct Block {
    std::vector<Token> tokens;
    std::vector<uint8_t> symbol_lengths;   // 510, or empty
    std::vector<uint8_t> position_lengths; // 14, or empty
    std::vector<uint8_t> pretree_lengths;  // 19, or empty
    int64_t count = -1;                    // the 16-bit count field; -1: the token count
    int symbol_single = -1;                // force a count-0 literal/length code of this value
    int position_single = -1;              // force a count-0 position code of this value
};

inline void write_block(BitWriter& w, const Block& block) {
    std::vector<uint32_t> symbol_freq(SYMBOLS, 0), position_freq(POSITIONS, 0);
    for (const Token& token : block.tokens) {
        ++symbol_freq[token.symbol];
        if (token.symbol >= 256) {
            ++position_freq[position_class(token.position)];
        }
    }
    unsigned only = 0;
    int symbol_single = block.symbol_single;
    std::vector<uint8_t> symbol_lengths = block.symbol_lengths;
    if (symbol_lengths.empty() && symbol_single < 0) {
        if (used_symbols(symbol_freq, &only) <= 1) {
            symbol_single = static_cast<int>(only);
        } else {
            symbol_lengths = huffman_lengths(symbol_freq);
        }
    }
    int position_single = block.position_single;
    std::vector<uint8_t> position_lengths = block.position_lengths;
    if (position_lengths.empty() && position_single < 0) {
        // Also taken when the block has no matches: only is then 0, and class 0 is sent as the
        // single position.
        if (used_symbols(position_freq, &only) <= 1) {
            position_single = static_cast<int>(only);
        } else {
            position_lengths = huffman_lengths(position_freq);
        }
    }

    uint32_t count = block.count >= 0 ? static_cast<uint32_t>(block.count)
                                      : static_cast<uint32_t>(block.tokens.size());
    // A block of 65536 tokens is sent as count 0.
    w.put(count & 0xFFFF, 16);
    // A forced single symbol wins over symbol_lengths when a block sets both.
    if (symbol_single >= 0) {
        write_single(w, 0, 5); // pre-tree, unused
        write_single(w, static_cast<unsigned>(symbol_single), 9);
    } else {
        unsigned n = trimmed_count(symbol_lengths);
        std::vector<PretreeItem> items = pretree_items(symbol_lengths, n);
        std::vector<uint8_t> pretree_lengths = block.pretree_lengths;
        int pretree_single = -1;
        if (pretree_lengths.empty()) {
            std::vector<uint32_t> freq(PRETREE, 0);
            for (const PretreeItem& item : items) {
                ++freq[item.symbol];
            }
            if (used_symbols(freq, &only) <= 1) {
                pretree_single = static_cast<int>(only);
            } else {
                pretree_lengths = huffman_lengths(freq);
            }
        }
        if (pretree_single >= 0) {
            write_single(w, static_cast<unsigned>(pretree_single), 5);
            // With all lengths 0 the items below put no code bits, only their extra bits.
            pretree_lengths.assign(PRETREE, 0);
        } else {
            write_aux_lengths(w, pretree_lengths, trimmed_count(pretree_lengths), 5, 3);
        }
        std::vector<uint16_t> pretree_codes = canonical_codes(pretree_lengths);
        w.put(n, 9);
        for (const PretreeItem& item : items) {
            w.put(pretree_codes[item.symbol], pretree_lengths[item.symbol]);
            w.put(item.extra, item.extra_bits);
        }
    }
    if (position_single >= 0) {
        write_single(w, static_cast<unsigned>(position_single), 4);
    } else {
        // The position code has no zero-run field; the index 0xFFFF is far beyond its length
        // count, so it is not reached.
        write_aux_lengths(w, position_lengths, trimmed_count(position_lengths), 4, 0xFFFF);
    }

    std::vector<uint8_t> no_symbol_lengths(SYMBOLS, 0), no_position_lengths(POSITIONS, 0);
    // A single-symbol code takes no bits per token, so its lengths are replaced by zeros here,
    // even if the block supplied some.
    const std::vector<uint8_t>& sl = symbol_single >= 0 ? no_symbol_lengths : symbol_lengths;
    const std::vector<uint8_t>& pl = position_single >= 0 ? no_position_lengths : position_lengths;
    std::vector<uint16_t> symbol_codes = canonical_codes(sl);
    std::vector<uint16_t> position_codes = canonical_codes(pl);
    for (const Token& token : block.tokens) {
        w.put(symbol_codes[token.symbol], sl[token.symbol]);
        if (token.symbol >= 256) {
            unsigned cls = position_class(token.position);
            w.put(position_codes[cls], pl[cls]);
            if (cls > 1) {
                // The class already implies the top bit, so only those below it follow: position 5
                // is class 3 and sends 5 - 4 = 1 in 2 bits.
                w.put(token.position - (1U << (cls - 1)), cls - 1);
            }
        }
    }
}

// Greedy LZ77 over the 8 KB window with hash chains.
inline std::vector<Token> tokenize(const std::vector<uint8_t>& data) {
    std::vector<Token> tokens;
    const size_t size = data.size();
    // head holds the latest position for each hash, prev the one before it with the same hash; -1
    // ends a chain.
    std::vector<int64_t> head(1 << 14, -1), prev(size, -1);
    auto hash = [&](size_t at) {
        // Reads three bytes, so callers first check that at + 2 is inside the data. Different
        // triples may share a hash, which is harmless because candidates are compared byte by
        // byte.
        return ((data[at] << 8) ^ (data[at + 1] << 4) ^ data[at + 2]) & ((1 << 14) - 1);
    };
    auto insert = [&](size_t at) {
        if (at + 2 < size) {
            unsigned h = hash(at);
            prev[at] = head[h];
            head[h] = static_cast<int64_t>(at);
        }
    };
    size_t i = 0;
    while (i < size) {
        unsigned best = 0, best_distance = 0;
        if (i + 2 < size) {
            int64_t candidate = head[hash(i)];
            for (int chain = 0; chain < 48 && candidate >= 0; ++chain) {
                size_t distance = i - static_cast<size_t>(candidate);
                // Chains run from newest to oldest, so once one candidate is out of the window the
                // rest are too.
                if (distance > WINDOW) {
                    break;
                }
                unsigned length = 0;
                // The source may run past i into the bytes being matched, which gives overlapping
                // matches: in a run of equal bytes, distance 1 can reach the full length.
                while (length < MAX_MATCH && i + length < size &&
                       data[static_cast<size_t>(candidate) + length] == data[i + length]) {
                    ++length;
                }
                // Strictly longer, so among equal lengths the nearest candidate stays.
                if (length > best) {
                    best = length;
                    best_distance = static_cast<unsigned>(distance);
                }
                candidate = prev[static_cast<size_t>(candidate)];
            }
        }
        if (best >= MIN_MATCH) {
            tokens.push_back(match(best, best_distance));
            // Positions inside the match are entered too, so that later matches can start there.
            for (unsigned k = 0; k < best; ++k) {
                insert(i + k);
            }
            i += best;
        } else {
            tokens.push_back(literal(data[i]));
            insert(i);
            ++i;
        }
    }
    return tokens;
}

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& data,
                                   size_t tokens_per_block = 16000) {
    std::vector<Token> tokens = tokenize(data);
    BitWriter w;
    // tokens_per_block must not be 0, or the loop would not advance, nor above 65536, the most the
    // count field can express. Matches may reach back into earlier blocks, since tokens are made
    // over the whole data before the cut. Empty data gives no blocks and no bytes.
    for (size_t first = 0; first < tokens.size(); first += tokens_per_block) {
        Block block;
        size_t last = std::min(tokens.size(), first + tokens_per_block);
        block.tokens.assign(tokens.begin() + static_cast<long>(first),
                            tokens.begin() + static_cast<long>(last));
        write_block(w, block);
    }
    return w.bytes();
}

} // namespace lh5
