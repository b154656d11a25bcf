#include "demo_content.h"

#include <algorithm>
#include <cstring>

namespace demo {

namespace {

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// One instruction of a sort: an opcode from a small set with a register
// field and immediates.
void instruction(Random& r, Bytes& out) {
    static const uint8_t OPCODES[] = {0x8B, 0x89, 0x03, 0x2B, 0x3B, 0x33, 0x0B, 0x23, 0x80, 0x83,
                                      0xB8, 0xBA, 0xE8, 0x74, 0x75, 0xEB, 0x50, 0x58, 0xC3, 0xCD,
                                      0x26, 0x8E, 0xA1, 0xA3, 0xC7, 0xFF, 0x72, 0x73, 0xE2, 0xAC};
    uint8_t op = OPCODES[r.skewed(sizeof OPCODES)];
    out.push_back(op);
    int operands = 1;
    if (op == 0xB8 || op == 0xBA || op == 0xE8 || op == 0xA1 || op == 0xA3)
        operands = 2;
    else if ((op >= 0x50 && op <= 0x58) || op == 0xC3)
        operands = 0;
    else if (op == 0xC7 || op == 0x83)
        operands = 3;
    for (int i = 0; i < operands; ++i)
        out.push_back(static_cast<uint8_t>(i == 0 ? 0x06 + 8 * r.skewed(8) : r.skewed(256)));
}

// Machine code of a sort: routines built from a pool of recurring
// instruction sequences (prologues, calls, loops) with their immediates
// changed, fresh instructions between them, and tables of words.
void fill_code(Random& r, Bytes& b, size_t from, size_t to, int table_share, int reuse_share) {
    std::vector<Bytes> pool(160);
    for (Bytes& snippet : pool) {
        int n = 3 + static_cast<int>(r.below(10));
        for (int i = 0; i < n; ++i)
            instruction(r, snippet);
    }
    size_t at = from;
    Bytes piece;
    while (at < to) {
        piece.clear();
        uint32_t pick = r.below(100);
        if (pick < static_cast<uint32_t>(table_share)) {
            size_t n = 16 + r.below(96);
            uint32_t v = r.below(65536), d = r.below(64);
            for (size_t i = 0; i < n; i += 2, v += d) {
                piece.push_back(static_cast<uint8_t>(v));
                piece.push_back(static_cast<uint8_t>(v >> 8));
            }
        } else if (pick < static_cast<uint32_t>(table_share + reuse_share)) {
            piece = pool[r.skewed(static_cast<uint32_t>(pool.size()))];
            if (r.below(2))
                piece[r.below(static_cast<uint32_t>(piece.size()))] =
                    static_cast<uint8_t>(r.below(256));
        } else
            instruction(r, piece);
        for (size_t i = 0; i < piece.size() && at < to; ++i)
            b[at++] = piece[i];
    }
}

} // namespace

Bytes mz_program(uint64_t seed, size_t size, int table_share, int reuse_share,
                 const char* strings) {
    Random r(seed);
    Bytes b(size, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 2, static_cast<uint32_t>(size % 512));
    put16(b, 4, static_cast<uint32_t>((size + 511) / 512));
    put16(b, 6, 24); // relocations
    put16(b, 8, 32); // header paragraphs
    put16(b, 10, 0x400);
    put16(b, 12, 0xFFFF);
    put16(b, 24, 0x1C);
    for (int i = 0; i < 24; ++i)
        put32(b, 0x1C + 4 * i, r.below(size / 2) & 0xFFFFFFFEu);
    size_t data_at = size - size / 5;
    fill_code(r, b, 512, data_at, table_share, reuse_share);
    // The data segment: messages among zero-filled variables.
    size_t at = data_at;
    size_t n = std::strlen(strings);
    while (at < size) {
        size_t start = r.below(static_cast<uint32_t>(n));
        size_t len = 8 + r.below(40);
        for (size_t i = 0; i < len && at < size; ++i)
            b[at++] = static_cast<uint8_t>(strings[(start + i) % n]);
        if (at < size)
            b[at++] = 0;
        at += r.below(24);
    }
    return b;
}

// The game's program: a real DOS program in the load image, which says
// what it is and returns to DOS, with made-up code behind the image as the
// file's overlay (DOS loads only the image the header's page counts give).
Bytes game_program(uint64_t seed, size_t size, int table_share, int reuse_share,
                   const char* strings) {
    static const char MESSAGE[] =
        "\r\nOstrin 2 - the demo game of the Ostrin 2 installer.\r\n"
        "The files just installed have the sizes of the real game's, but what\r\n"
        "they hold is made up: this small program is all there is to play.\r\n"
        "Back to DOS.\r\n$";
    // The code, at the image's first byte (CS:0000, CS = the image's segment):
    static const uint8_t CODE[] = {
        0x0E,             // push cs
        0x1F,             // pop ds
        0xBA, 0x0E, 0x00, // mov dx, MESSAGE (right behind these 14 bytes)
        0xB4, 0x09,       // mov ah, 09h: write the text up to '$'
        0xCD, 0x21,       // int 21h
        0xB8, 0x00, 0x4C, // mov ax, 4C00h: end with code 0
        0xCD, 0x21,       // int 21h
    };
    const size_t header = 32;
    const size_t image = sizeof CODE + sizeof MESSAGE - 1;
    const size_t file_image = header + image;
    Bytes b = mz_program(seed, size, table_share, reuse_share, strings);
    std::fill(b.begin(), b.begin() + 512, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 2, static_cast<uint32_t>(file_image % 512));
    put16(b, 4, static_cast<uint32_t>((file_image + 511) / 512));
    put16(b, 6, 0);                  // no relocations
    put16(b, 8, header / 16);        // header paragraphs
    put16(b, 10, 0x20);              // 512 bytes beyond the image for the stack
    put16(b, 12, 0x20);              // and no more
    put16(b, 14, (image + 15) / 16); // SS right behind the image
    put16(b, 16, 0x200);             // SP at the top of those 512 bytes
    put16(b, 24, 0x1C);
    std::copy(CODE, CODE + sizeof CODE, b.begin() + header);
    std::copy(MESSAGE, MESSAGE + sizeof MESSAGE - 1, b.begin() + header + sizeof CODE);
    return b;
}

// Text at a fixed offset of a record.
static void place(Bytes& b, size_t at, const char* text) {
    for (size_t i = 0; text[i] && at + i < b.size(); ++i)
        b[at + i] = static_cast<uint8_t>(text[i]);
}

// A DOS program information file: a fixed record of names, paths and flags.
Bytes pif_file(size_t size) {
    Bytes b(size, 0);
    const char* title = "Ostrin 2                       ";
    place(b, 2, title);
    put16(b, 0x20, 640);
    put16(b, 0x22, 512);
    place(b, 0x24, "C:\\GAMES\\OSTRIN2\\ZQ2.BAT");
    place(b, 0x65, "C:\\GAMES\\OSTRIN2");
    place(b, 0x171, "MICROSOFT PIFEX");
    place(b, 0x187, "WINDOWS 386 3.0");
    for (size_t i = 0x19D; i < 0x1C0; ++i)
        b[i] = static_cast<uint8_t>(i * 7);
    place(b, 0x1C0, "WINDOWS VMM 4.0");
    for (size_t i = 0x1D6; i < size; i += 5)
        b[i] = static_cast<uint8_t>(i >> 3);
    return b;
}

// An icon: directory, bitmap header, palette, pixels with flat shapes, mask.
Bytes icon_file(uint64_t seed, size_t size) {
    Random r(seed);
    Bytes b(size, 0);
    put16(b, 2, 1); // type: icon
    put16(b, 4, 1); // one image
    b[6] = 32;
    b[7] = 32;
    put16(b, 10, 1);
    put16(b, 12, 8);
    put32(b, 14, static_cast<uint32_t>(size - 22));
    put32(b, 18, 22);
    size_t h = 22;
    put32(b, h, 40);
    put32(b, h + 4, 32);
    put32(b, h + 8, 64);
    put16(b, h + 12, 1);
    put16(b, h + 14, 8);
    for (int i = 0; i < 256; ++i) {
        size_t p = h + 40 + 4 * i;
        b[p] = static_cast<uint8_t>(i * 3);
        b[p + 1] = static_cast<uint8_t>(i * 5 + r.below(4));
        b[p + 2] = static_cast<uint8_t>(255 - i);
    }
    size_t pixels = h + 40 + 1024;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            uint8_t c = dx * dx + dy * dy < 140 ? static_cast<uint8_t>(40 + (y / 4)) : 0;
            if (c && r.below(5) == 0)
                c = static_cast<uint8_t>(r.below(256));
            b[pixels + 32 * y + x] = c;
        }
    for (size_t i = pixels + 1024; i + 4 <= size; i += 4) {
        size_t row = (i - pixels - 1024) / 4 % 32;
        uint32_t mask = row < 4 || row > 28 ? 0xFFFFFFFFu : 0xF000000Fu;
        put32(b, i, mask ^ r.below(2));
    }
    return b;
}

// Game data: a record table, then level maps of tiles with runs and
// scattered objects, then sampled sound.
Bytes game_data(uint64_t seed, size_t size) {
    Random r(seed);
    Bytes b(size, 0);
    place(b, 0, "ZQ2DATA");
    size_t at = 16;
    // Object records of 24 bytes.
    for (int i = 0; i < 2000 && at + 24 <= size; ++i, at += 24) {
        put16(b, at, static_cast<uint32_t>(i));
        put16(b, at + 2, r.below(16) * 16);
        put16(b, at + 4, 100 + r.skewed(900));
        b[at + 6] = static_cast<uint8_t>(r.skewed(8));
        for (int k = 8; k < 24; ++k)
            b[at + k] = static_cast<uint8_t>(r.below(3) == 0 ? r.below(256) : 0);
    }
    // Level maps: 128 x 64 tiles, terrain in runs, objects here and there.
    while (at + 8192 <= size * 7 / 10) {
        uint8_t ground = static_cast<uint8_t>(r.below(16));
        for (int y = 0; y < 64; ++y) {
            int x = 0;
            while (x < 128) {
                int run = 1 + static_cast<int>(r.skewed(12));
                uint8_t tile = r.below(4) == 0 ? static_cast<uint8_t>(r.below(64)) : ground;
                for (int k = 0; k < run && x < 128; ++k, ++x)
                    b[at + 128 * y + x] =
                        r.below(9) == 0 ? static_cast<uint8_t>(r.below(256)) : tile;
            }
        }
        at += 8192;
    }
    // Sound effects: 8-bit unsigned samples of decaying tones with noise.
    while (at < size) {
        int period = 8 + static_cast<int>(r.below(60));
        int length = 2000 + static_cast<int>(r.below(8000));
        int amplitude = 100;
        for (int i = 0; i < length && at < size; ++i, ++at) {
            int phase = i % period;
            int v = phase < period / 2 ? amplitude : -amplitude;
            v = v * (length - i) / length + static_cast<int>(r.below(16)) - 8;
            b[at] = static_cast<uint8_t>(128 + v / 2);
        }
    }
    return b;
}

// The pictures: 320 x 200 screens of 256 colours behind a palette: sky
// gradients, flat shapes, and a textured band.
Bytes pictures(uint64_t seed, size_t size) {
    Random r(seed);
    Bytes b(size, 0);
    place(b, 0, "ZQ2PICS");
    size_t at = 16;
    while (at < size) {
        // The palette of the screen.
        for (int i = 0; i < 768 && at < size; ++i)
            b[at++] = static_cast<uint8_t>((i * (3 + r.below(2))) & 63);
        size_t screen = at;
        size_t end = std::min(size, at + 64000);
        uint8_t sky = static_cast<uint8_t>(r.below(32));
        int horizon = 80 + static_cast<int>(r.below(60));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                size_t p = screen + 320 * static_cast<size_t>(y) + x;
                if (p >= end)
                    break;
                b[p] = y < horizon ? static_cast<uint8_t>(sky + y / 16)
                                   : static_cast<uint8_t>(64 + (y - horizon) / 24);
            }
        // Shapes: rectangles and discs in flat colours.
        int shapes = 3 + static_cast<int>(r.below(6));
        for (int s = 0; s < shapes; ++s) {
            int x0 = static_cast<int>(r.below(300)), y0 = static_cast<int>(r.below(180));
            int w = 10 + static_cast<int>(r.below(120)), h = 10 + static_cast<int>(r.below(80));
            uint8_t c = static_cast<uint8_t>(128 + r.below(96));
            bool disc = r.below(2);
            for (int y = y0; y < y0 + h && y < 200; ++y)
                for (int x = x0; x < x0 + w && x < 320; ++x) {
                    int dx = 2 * (x - x0) - w, dy = 2 * (y - y0) - h;
                    if (disc && dx * dx * h * h + dy * dy * w * w > w * w * h * h)
                        continue;
                    size_t p = screen + 320 * static_cast<size_t>(y) + x;
                    if (p < end)
                        b[p] = c;
                }
        }
        // A textured band: dithered detail that does not pack well.
        int band = horizon + static_cast<int>(r.below(20));
        int rows = 60 + static_cast<int>(r.below(90));
        for (int y = band; y < band + rows && y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                size_t p = screen + 320 * static_cast<size_t>(y) + x;
                if (p < end && r.below(2) == 0)
                    b[p] = static_cast<uint8_t>(b[p] + r.below(4));
            }
        at = end;
    }
    return b;
}

} // namespace demo
