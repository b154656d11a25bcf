// CHECK.EXE: the DOS platform's own checks, run in DOSBox by dosbox_tests.
// Each check writes "ok NAME" or "FAIL NAME: detail" to Y:\CHECK.TXT; the
// last one (the critical-error abort) ends the program and writes "done".
// Built in place of the installer: it provides the three routines the
// platform calls in the program (setup_main, fm_tick, critical_error_abort).
#include "platform.h"
#include "regs.h"

static int16_t report;
static uint16_t failures;

static void put(const char* text) {
    dos_write(report, text, static_cast<uint16_t>(strlen(text)));
}

static void put_number(uint32_t value) {
    char digits[11];
    uint8_t at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(digits + at);
}

// One check: name, whether it held, and up to two figures to show.
static void check(const char* name, bool held, uint32_t first = 0, uint32_t second = 0) {
    put(held ? "ok " : "FAIL ");
    put(name);
    if (!held) {
        ++failures;
        put(": ");
        put_number(first);
        put(" ");
        put_number(second);
    }
    put("\r\n");
}

static bool same_text(const char* a, const char* b) {
    return strlen(a) == strlen(b) && memcmp(a, b, strlen(a)) == 0;
}

static void check_memory(void) {
    char text[8] = "abcdef";
    memmove(text + 1, text, 5);
    check("memmove up", same_text(text, "aabcde"));
    memmove(text, text + 2, 4);
    check("memmove down", same_text(text, "bcdede"));
    check("memcmp order", memcmp("ab", "ac", 2) < 0 && memcmp("b", "a", 1) > 0);

    void* reserve = heap_alloc(4000);
    heap_free(reserve);
    void* again = heap_alloc(10);
    check("heap gives a freed top back", reserve != nullptr && again == reserve,
          reinterpret_cast<uint32_t>(reserve), reinterpret_cast<uint32_t>(again));
    void* first = heap_alloc(100);
    void* second = heap_alloc(100);
    heap_free(first);
    void* reused = heap_alloc(50);
    check("heap reuses a freed piece", reused == first && second != nullptr);
    check("heap refuses too much", heap_alloc(60000) == nullptr);

    uint16_t a = dos_alloc_block();
    uint16_t b = dos_alloc_block();
    check("two 64 KB blocks", a != 0 && b != 0 && a != b, a, b);
    far_poke16(a, 0xFFFE, 0x1234);
    far_poke8(b, 0, 0x56);
    check("far poke and peek", far_peek16(a, 0xFFFE) == 0x1234 && far_peek8(b, 0) == 0x56);
    far_fill16(a, 100, 0x4142, 4); // "BABABABA"
    far_copy_to(a, 101, "xyz", 3); // "BxyzBABA"
    far_move(a, 102, 100, 4);      // "BxBxyzBA"
    far_move(a, 99, 100, 3);       // "?BxBxyzBA" moved down: "BxB" at 99
    char back[9] = {};
    far_copy_from(back, a, 99, 8);
    check("far fill, copy and overlapping moves", same_text(back, "BxBBxyzB"));
    dos_free_block(b);
    dos_free_block(a);
    uint16_t again_block = dos_alloc_block();
    check("a freed block comes back", again_block == a, again_block, a);
    dos_free_block(again_block);
}

static void check_files(void) {
    check("program path", same_text(program_path(), "D:\\CHECK.EXE"));
    check("open a missing file", dos_open_read("Y:\\MISSING.BIN") == -1);
    int16_t file = dos_create("Y:\\DATA.BIN");
    check("create", file >= 0);
    check("write", dos_write(file, "0123456789", 10) == 10);
    uint16_t block = dos_alloc_block();
    far_fill16(block, 0, 0x5A5A, 8);
    check("write far", dos_write_far(file, block, 16) == 16);
    check("seek to the end", dos_seek(file, 0, SEEK_FROM_END) == 26);
    check("seek back", dos_seek(file, -20, SEEK_FROM_CURRENT) == 6);
    char digits[5] = {};
    check("read", dos_read(file, digits, 4) == 4 && same_text(digits, "6789"));
    far_fill16(block, 0, 0, 8);
    check("read far", dos_read_far(file, block, 100) == 16 && far_peek16(block, 14) == 0x5A5A);
    check("read at the end", dos_read(file, digits, 4) == 0);
    dos_close(file);
    dos_free_block(block);
    check("delete", dos_delete("Y:\\DATA.BIN") == 0 && dos_open_read("Y:\\DATA.BIN") == -1);

    check("mkdir", dos_mkdir("C:\\SUB") == 0);
    check("mkdir of an existing one", dos_mkdir("C:\\SUB") == -1);
    check("chdir on another drive", dos_chdir("C:\\SUB") == 0);
    check("chdir to a missing one", dos_chdir("C:\\NONE") == -1);
    dos_set_drive(17); // Q: is not mounted
    check("a missing drive is not selected", dos_get_drive() == 4, dos_get_drive());
    dos_set_drive(3);
    check("select C:", dos_get_drive() == 3);
    // mount -freesize 15: 241 clusters of 127 sectors of 512 bytes.
    check("free bytes", dos_free_bytes() == 241UL * 127 * 512, dos_free_bytes());
    dos_set_drive(4);

    Stream* stream = stream_open("Y:\\STREAM.BIN", "wb");
    check("stream", stream != nullptr && stream_write(stream, "abc", 3) == 3);
    stream_close(stream);
    check("stream read back", stream_open("Y:\\STREAM.BIN", "rb") != nullptr);
}

static void check_console(void) {
    con_set_attr(0x1E);
    con_goto(80, 25);
    con_put_char('X'); // wraps past the bottom row: the screen scrolls
    uint16_t shape, position;
    bios_get_cursor(&shape, &position);
    check("wrap and scroll",
          far_peek16(0xB800, 23 * 160 + 79 * 2) == 0x1E58 &&
              far_peek16(0xB800, 24 * 160) == 0x1E20 && position == 0x1800,
          far_peek16(0xB800, 23 * 160 + 79 * 2), position);
    con_goto(3, 2);
    con_printf("%3lu|%c%", 7, 'z');
    char row[7] = {};
    for (uint8_t i = 0; i < 6; ++i) {
        row[i] = static_cast<char>(far_peek8(0xB800, static_cast<uint16_t>(160 + 4 + i * 2)));
    }
    check("formatted output", same_text(row, "  7|z%"));
    con_goto(6, 2);
    con_clear_eol();
    check("clear to the end of the line", far_peek8(0xB800, 160 + 4 * 2) == '7' &&
                                              far_peek16(0xB800, 160 + 5 * 2) == 0x1E20 &&
                                              far_peek16(0xB800, 160 + 79 * 2) == 0x1E20);
}

// ---------------------------------------------------------------- timer
static volatile uint16_t ticks;
static volatile uint8_t chain;
static uint32_t bios_timer;

extern "C" uint32_t fm_tick(void) {
    ticks = static_cast<uint16_t>(ticks + 1);
    if (chain) {
        return bios_timer;
    }
    port_out8(0x20, 0x20);
    return 0;
}

static uint16_t bios_ticks(void) {
    return far_peek16(BDA_SEGMENT, 0x6C);
}

static void program_channel0(uint16_t divisor) {
    irq_disable();
    port_out8(0x43, 0x36);
    port_out8(0x40, static_cast<uint8_t>(divisor));
    port_out8(0x40, static_cast<uint8_t>(divisor >> 8));
    irq_enable();
}

// Waits for count more timer entries, as long as it takes.
static void wait_ticks(uint16_t count) {
    uint16_t start = ticks;
    while (static_cast<uint16_t>(ticks - start) < count) {
    }
}

// Ctrl-Break must not end the program behind the installer's back.
static void check_break(void) {
    extern char break_entry[];
    check("Ctrl-Break vector", int_get_vector(0x23) == far_code_address(break_entry),
          int_get_vector(0x23), far_code_address(break_entry));
    // DOS goes on with the interrupted call from the registers as they were
    // when it entered interrupt 23h, so the entry must change none of them.
    Regs in;
    regs_init(&in);
    in.ax = 0x0A01;
    in.bx = 0x0B02;
    in.cx = 0x0C03;
    in.dx = 0x0D04;
    in.si = 0x0E05;
    in.di = 0x0F06;
    Regs out;
    intcall(0x23, &in, &out);
    check("Ctrl-Break entry keeps the registers",
          out.ax == in.ax && out.bx == in.bx && out.cx == in.cx && out.dx == in.dx &&
              out.si == in.si && out.di == in.di && out.ds == in.ds && out.es == in.es &&
              (out.flags & FLAG_CARRY) == (in.flags & FLAG_CARRY),
          out.ax, out.flags);
}

// ---------------------------------------------------------------- speaker
enum : uint16_t { SPEAKER_PORT = 0x61, PIT_COMMAND = 0x43, PIT_CHANNEL2 = 0x42 };

static uint16_t channel2_count(void) {
    irq_disable();
    port_out8(PIT_COMMAND, 0x80); // latch channel 2
    uint16_t low = port_in8(PIT_CHANNEL2);
    uint16_t count = static_cast<uint16_t>(low | port_in8(PIT_CHANNEL2) << 8);
    irq_enable();
    return count;
}

// The beep: channel 2's gate and the speaker's data bit (port 61h bits 0
// and 1) while it sounds, both clear afterwards, and channel 2 counting
// from the divisor of the tone. In its square-wave mode the count runs
// down from the divisor by 2, so the highest of many latched counts lies
// just below the divisor.
static void check_speaker(void) {
    const uint16_t divisor = static_cast<uint16_t>(1193181UL / 1000);
    speaker_on(1000);
    uint8_t on = port_in8(SPEAKER_PORT);
    uint16_t highest = 0;
    for (uint16_t sample = 0; sample < 5000; ++sample) {
        uint16_t count = channel2_count();
        highest = count > highest ? count : highest;
    }
    speaker_off();
    uint8_t off = port_in8(SPEAKER_PORT);
    check("speaker on sets port 61h bits 0-1", (on & 0x03) == 0x03, on);
    check("speaker off clears port 61h bits 0-1", (off & 0x03) == 0, off);
    check("speaker tone: channel 2 counts from its divisor",
          highest <= divisor && highest > divisor - divisor / 16, highest, divisor);
}

static void check_timer(void) {
    bios_timer = int_get_vector(8);
    irq_disable();
    int_set_vector(8, timer_stub_address());
    irq_enable();
    check("vector round trip", int_get_vector(8) == timer_stub_address());

    chain = 1;
    uint16_t before = bios_ticks();
    wait_ticks(10);
    check("chained ticks reach the BIOS", static_cast<uint16_t>(bios_ticks() - before) >= 9, before,
          bios_ticks());

    chain = 0;
    before = bios_ticks();
    wait_ticks(10);
    check("acknowledged ticks stay with us", bios_ticks() == before, before, bios_ticks());

    // The music's rate, about 200 ticks a second: the speaker's wait still
    // measures time by the timer's input clock. 100 ms are 20 ticks.
    chain = 1;
    program_channel0(5966);
    uint16_t start = ticks;
    delay_ms(100);
    uint16_t counted = static_cast<uint16_t>(ticks - start);
    program_channel0(0);
    check("delay at 200 Hz", counted >= 17 && counted <= 23, counted);

    irq_disable();
    int_set_vector(8, bios_timer);
    irq_enable();
    before = bios_ticks();
    delay_ms(550); // 10 BIOS ticks at the standard rate
    uint16_t bios_counted = static_cast<uint16_t>(bios_ticks() - before);
    check("delay at 18.2 Hz", bios_counted >= 9 && bios_counted <= 11, bios_counted);
}

// ---------------------------------------------------------------- critical errors
static uint16_t seen_code, seen_status, answer;
static uint8_t abort_answer, second_answer;

static uint16_t handler(uint16_t error_code, uint16_t status) {
    seen_code = error_code;
    seen_status = status;
    return answer;
}

// Enters the interrupt 24h entry as DOS would: AH/AL status, DI code.
static uint8_t raise_critical(uint16_t status, uint16_t code) {
    Regs regs;
    regs_init(&regs);
    regs.ax = status;
    regs.di = code;
    intcall(0x24, &regs, &regs);
    return regs.al;
}

static void check_critical(void) {
    dos_set_critical_handler(handler);
    answer = CRIT_RETRY;
    uint8_t al = raise_critical(0x1A02, 0xAB02);
    check("critical error: code, status and retry",
          al == 1 && seen_code == 0x02 && seen_status == 0x1A02, al, seen_code);
    answer = CRIT_FAIL;
    check("critical error: fail", raise_critical(0x8000, 0x000C) == 3 && seen_status == 0x8000);
    answer = CRIT_ABORT;
    abort_answer = raise_critical(0x1800, 0x0000);
    // DOS may raise another error before it leaves the call (FreeDOS does,
    // for a directory it cannot read): failed with no second question.
    answer = CRIT_RETRY;
    seen_code = 0xFFFF;
    second_answer = raise_critical(0x1800, 0x0008);
    dos_get_drive(); // the first DOS call after the failed one carries out the abort
    check("critical error: abort carried out", false);
    dos_exit(1);
}

void critical_error_abort(void) {
    check("critical error: abort fails the call, then ends the program", abort_answer == 3,
          abort_answer);
    check("critical error: after an abort, errors of the same call fail unasked",
          second_answer == 3 && seen_code == 0xFFFF, second_answer, seen_code);
    put(failures == 0 ? "done\r\n" : "done with failures\r\n");
    dos_close(report);
    dos_exit(failures == 0 ? 0 : 1);
}

void setup_main(void) {
    report = dos_create("Y:\\CHECK.TXT");
    if (report < 0) {
        dos_exit(2);
    }
    check_memory();
    check_files();
    check_console();
    check_break();
    check_speaker();
    check_timer();
    check_critical(); // ends the program
    dos_exit(1);
}
