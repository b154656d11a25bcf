// The console's formatted output, written once for both targets so that the
// figures look the same cell for cell. The text is gathered first and goes
// out as one run, which moves the cursor once.
#include "platform.h"

namespace {

// The first run goes to column, row (0, 0: at the cursor), the rest after it.
struct Output {
    uint8_t text[32];
    uint16_t count;
    uint8_t column;
    uint8_t row;
};

void flush(Output& out) {
    con_put_chars_at(out.column, out.row, out.text, out.count);
    out.column = out.row = 0;
    out.count = 0;
}

// Inline: it runs for every character of the progress figures.
[[gnu::always_inline]] inline void put(Output& out, uint8_t ch) {
    if (out.count == sizeof out.text) {
        flush(out);
    }
    out.text[out.count++] = ch;
}

void put_unsigned(Output& out, uint32_t value, uint8_t width) {
    char digits[10];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint8_t pad = count; pad < width; ++pad) {
        put(out, ' ');
    }
    while (count > 0) {
        put(out, static_cast<uint8_t>(digits[--count]));
    }
}

} // namespace

void con_printf_at(uint8_t column, uint8_t row, const char* format, uint32_t first,
                   uint32_t second) {
    const uint32_t arguments[2] = {first, second};
    uint8_t next_argument = 0;
    Output out;
    out.count = 0;
    out.column = column;
    out.row = row;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            put(out, static_cast<uint8_t>(*at));
            continue;
        }
        ++at;
        uint8_t width = 0;
        while (*at >= '0' && *at <= '9') {
            width = static_cast<uint8_t>(width * 10 + (*at - '0'));
            ++at;
        }
        if (*at == 'l') {
            ++at;
        }
        if (*at == '\0') {
            put(out, '%'); // a lone percent sign at the end prints itself
            break;
        }
        uint32_t argument = next_argument < 2 ? arguments[next_argument++] : 0;
        if (*at == 'u') {
            put_unsigned(out, argument, width);
        } else if (*at == 'c') {
            put(out, static_cast<uint8_t>(argument));
        } else {
            put(out, static_cast<uint8_t>(*at));
        }
    }
    if (out.count != 0) {
        flush(out);
    } else {
        con_goto(out.column, out.row); // nothing to print: only the move
    }
}

void con_printf(const char* format, uint32_t first, uint32_t second) {
    con_printf_at(0, 0, format, first, second);
}
