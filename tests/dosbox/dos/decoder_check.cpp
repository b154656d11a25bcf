// DECHECK.EXE: the decoder's test tables on the DOS build, run in DOSBox by
// dosbox_tests (DosboxHarness.DecoderTablesOnDos). It reads the cases from
// Y:\CASES.BIN, each an unpacked length, a declared packed size and that
// many packed bytes (little-endian words), and decodes each as the installer
// does: the real-mode symbol loop taking its packed bytes from a 64 KB
// read-ahead block refilled as the installer refills it, requests of 8192
// bytes, the CRC-16 in assembly both alone and with the copy into a block,
// from the wide tables and from the byte tables. For each case it writes one
// line to Y:\RESULT.TXT, "fatal overran produced crc copy_crc packed_left
// byte_crc copied", which the host compares with the tables' expectations.
// Before the cases a line "memory fell_back gave_back built" on the wide
// tables' blocks; after them one line "crc length source cut wide byte copy
// copied" for each of the CRC's own cases over pattern_byte's bytes. Built
// in place of the installer: it provides the three routines the platform
// calls in the program.
#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/dos/crc16_wide.h"
#include "archive/entry_header.h"
#include "platform.h"

enum : uint16_t { BLOCK_BYTES = 65520, NO_BLOCK = 0 };

static int16_t cases;
static int16_t report;
static uint16_t read_block, copy_block;
static uint16_t read_filled, read_pos;
// A window above the data segment's first 8 KB, as the installer's: the
// real-mode loop takes its fast way only there (decode_block).
alignas(LH5_WINDOW) static uint8_t window[LH5_WINDOW];
static uint8_t copied[LH5_WINDOW];

// As the installer's read-ahead: never more than the entry still owes.
static void refill(void) {
    read_pos = 0;
    uint32_t owed = packed_bytes_owed();
    uint16_t count = owed < BLOCK_BYTES ? static_cast<uint16_t>(owed) : uint16_t{BLOCK_BYTES};
    uint16_t got = dos_read_far(cases, read_block, count);
    for (uint16_t at = got; at < count; ++at) {
        far_poke8(read_block, at, 0);
    }
    read_filled = count;
}

uint8_t read_packed_byte(void) {
    if (read_pos >= read_filled && (read_filled == 0 || read_pos == BLOCK_BYTES)) {
        refill();
    }
    return far_peek8(read_block, read_pos++);
}

uint16_t read_ahead_waiting(uint16_t* segment, uint16_t* offset) {
    *segment = read_block;
    *offset = read_pos;
    return static_cast<uint16_t>(read_filled - read_pos);
}

void read_ahead_taken(uint16_t count) {
    read_pos = static_cast<uint16_t>(read_pos + count);
}

// The CRC cases' bytes; the host's test makes the same.
static uint8_t pattern_byte(uint16_t at) {
    uint32_t x = static_cast<uint32_t>(at) * 2654435761u + 12345u;
    return static_cast<uint8_t>((x >> 13) ^ (x >> 24));
}

static void put(const char* text) {
    dos_write(report, text, static_cast<uint16_t>(strlen(text)));
}

static void put_number(uint32_t value, uint8_t base) {
    char digits[11];
    uint8_t at = sizeof digits;
    digits[--at] = '\0';
    do {
        uint8_t digit = static_cast<uint8_t>(value % base);
        digits[--at] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        value /= base;
    } while (value != 0);
    put(digits + at);
}

static bool read_word(uint32_t* value) {
    uint8_t bytes[4];
    if (dos_read(cases, bytes, 4) != 4) {
        return false;
    }
    *value = read_le32(bytes);
    return true;
}

// The rounds without the wide tables, as on a DOS short of memory.
static uint16_t byte_tables_crc(uint16_t crc, const uint8_t* bytes, uint16_t count) {
    uint16_t low = crc16_wide_low;
    crc16_wide_low = 0;
    crc = crc16_update(crc, bytes, count);
    crc16_wide_low = low;
    return crc;
}

// One case: its packed bytes stand next in the file.
static void run_case(uint32_t length, uint32_t declared) {
    int32_t start = dos_seek(cases, 0, SEEK_FROM_CURRENT);
    entry_header.packed_size = declared;
    read_filled = read_pos = 0;
    decode_start();
    bool fatal = false, overran = false;
    uint16_t crc = 0, copy_crc = 0, byte_crc = 0;
    bool copies_match = true;
    uint32_t produced = 0;
    for (uint32_t left = length; left != 0;) {
        uint16_t count = left < LH5_WINDOW ? static_cast<uint16_t>(left) : uint16_t{LH5_WINDOW};
        DecodeStatus status = decode_block(count, window);
        if (status == DECODE_BROKEN_TABLE) {
            fatal = true;
            break;
        }
        overran = overran || status == DECODE_RAN_OUT;
        crc = crc16_update(crc, window, count);
        // Up to the block's end, as the write-behind block's last piece.
        uint16_t at = static_cast<uint16_t>(BLOCK_BYTES - count);
        copy_crc = crc16_copy_to(copy_crc, copy_block, at, window, count);
        far_copy_from(copied, copy_block, at, count);
        copies_match = copies_match && memcmp(copied, window, count) == 0;
        byte_crc = byte_tables_crc(byte_crc, window, count);
        produced += count;
        left -= count;
    }
    put(fatal ? "1 " : "0 ");
    put(overran ? "1 " : "0 ");
    put_number(produced, 10);
    put(" ");
    put_number(crc, 16);
    put(" ");
    put_number(copy_crc, 16);
    put(" ");
    put_number(entry_header.packed_size, 10);
    put(" ");
    put_number(byte_crc, 16);
    put(copies_match ? " 1\r\n" : " 0\r\n");
    dos_seek(cases, static_cast<int32_t>(start + static_cast<int32_t>(declared)), SEEK_FROM_START);
}

// The wide tables take two blocks only when DOS has both: with room for one
// the byte tables serve and the block goes back. Then the real build.
static void check_wide_tables_memory(void) {
    uint16_t held[16];
    uint8_t count = 0;
    while (count < 16 && (held[count] = dos_alloc_block()) != NO_BLOCK) {
        ++count;
    }
    if (count != 0) {
        dos_free_block(held[--count]);
    }
    crc16_build_wide_tables();
    bool fell_back = crc16_wide_low == 0 && crc16_wide_high == 0;
    uint16_t again = dos_alloc_block();
    bool gave_back = again != NO_BLOCK;
    if (gave_back) {
        dos_free_block(again);
    }
    while (count != 0) {
        dos_free_block(held[--count]);
    }
    crc16_build_wide_tables();
    put("memory ");
    put(fell_back ? "1 " : "0 ");
    put(gave_back ? "1 " : "0 ");
    put(crc16_wide_low != 0 && crc16_wide_high != 0 ? "1\r\n" : "0\r\n");
}

// Every entry into a wide round (length modulo 64) and both parities, from
// odd and even addresses, in two calls cut anywhere, the copy ending at the
// block's end with the byte after it untouched.
static void check_crc_cases(void) {
    for (uint16_t at = 0; at < LH5_WINDOW; ++at) {
        window[at] = pattern_byte(at);
    }
    for (uint16_t length = 0; length <= 200; ++length) {
        uint16_t source = length % 3;
        uint16_t cut = static_cast<uint16_t>(length * 7 % (length + 1));
        const uint8_t* bytes = window + source;
        uint16_t wide = crc16_update(crc16_update(0, bytes, cut), bytes + cut,
                                     static_cast<uint16_t>(length - cut));
        uint16_t byte = byte_tables_crc(byte_tables_crc(0, bytes, cut), bytes + cut,
                                        static_cast<uint16_t>(length - cut));
        uint16_t to = static_cast<uint16_t>(BLOCK_BYTES - 1 - length);
        uint8_t guard = static_cast<uint8_t>(~bytes[length]);
        far_poke8(copy_block, static_cast<uint16_t>(to + length), guard);
        uint16_t copy = crc16_copy_to(0, copy_block, to, bytes, cut);
        copy = crc16_copy_to(copy, copy_block, static_cast<uint16_t>(to + cut), bytes + cut,
                             static_cast<uint16_t>(length - cut));
        far_copy_from(copied, copy_block, to, length);
        bool match = memcmp(copied, bytes, length) == 0 &&
                     far_peek8(copy_block, static_cast<uint16_t>(to + length)) == guard;
        put("crc ");
        put_number(length, 10);
        put(" ");
        put_number(source, 10);
        put(" ");
        put_number(cut, 10);
        put(" ");
        put_number(wide, 16);
        put(" ");
        put_number(byte, 16);
        put(" ");
        put_number(copy, 16);
        put(match ? " 1\r\n" : " 0\r\n");
    }
}

extern "C" uint32_t fm_tick(void) {
    port_out8(0x20, 0x20);
    return 0;
}

void critical_error_abort(void) {
    dos_exit(3);
}

void setup_main(void) {
    cases = dos_open_read("Y:\\CASES.BIN");
    report = dos_create("Y:\\RESULT.TXT");
    read_block = dos_alloc_block();
    copy_block = dos_alloc_block();
    if (cases < 0 || report < 0 || read_block == NO_BLOCK || copy_block == NO_BLOCK) {
        dos_exit(2);
    }
    crc16_build_table();
    check_wide_tables_memory();
    uint32_t length, declared;
    while (read_word(&length) && read_word(&declared)) {
        run_case(length, declared);
    }
    check_crc_cases();
    put("done\r\n");
    dos_close(report);
    dos_exit(0);
}
