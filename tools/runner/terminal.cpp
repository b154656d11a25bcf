// The interactive view: the simulated text page drawn with ncursesw (code
// page 437 as Unicode, the 16 colours, blink, the hardware cursor), and the
// terminal's keys turned into BIOS key codes. The machine keeps real time
// meanwhile: the view is redrawn about 25 times a second while the
// installer works, and the timer runs on while it waits for a key.
//
// On every way out the terminal is given back: at the end of the run, and on
// SIGINT (Ctrl-C), SIGTERM and SIGHUP, which are noted by the handler and
// acted on at the next redraw or key wait, outside the signal handler.
#include <curses.h>
#include <term.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "host_machine.h"
#include "host_screen.h"
#include "key_script.h"
#include "runner.h"

namespace {

// VGA colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) in curses' order; the bright ones are these plus 8.
const short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

volatile sig_atomic_t stop_signal;
bool terminal_open;
bool sixteen_colours;
size_t beeps_heard;

void note_signal(int number) {
    stop_signal = number;
}

void act_on_signal() {
    if (stop_signal == 0) {
        return;
    }
    int number = stop_signal;
    terminal_stop(false);
    fprintf(stderr, "ostrin-setup: stopped by signal %d\n", number);
    exit(128 + number);
}

short pair_of(uint8_t attribute) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    return static_cast<short>(sixteen_colours ? 1 + background * 16 + foreground
                                              : 1 + background * 8 + (foreground & 7));
}

attr_t look_of(uint8_t attribute) {
    attr_t look = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    if (!sixteen_colours && (attribute & 0x08) != 0) {
        look |= A_BOLD;
    }
    return look;
}

void draw() {
    const uint8_t* page = host::text_page();
    for (int row = 0; row < 25 && row < LINES; ++row) {
        for (int column = 0; column < 80 && column < COLS; ++column) {
            uint8_t ch = page[(row * 80 + column) * 2];
            uint8_t attribute = page[(row * 80 + column) * 2 + 1];
            wchar_t text[2] = {static_cast<wchar_t>(host::cp437_to_unicode(ch)), 0};
            cchar_t cell;
            setcchar(&cell, text, look_of(attribute), pair_of(attribute), nullptr);
            mvadd_wch(row, column, &cell);
        }
    }
    // Bit 5 of the start line switches the cursor off, as does a start line
    // below the end line; a cursor from the top of the cell is a block.
    uint16_t shape = host::cursor_shape();
    int start = (shape >> 8) & 0x1F;
    int end = shape & 0x1F;
    bool visible = (shape & 0x2000) == 0 && start <= end;
    curs_set(visible ? (start <= 2 ? 2 : 1) : 0);
    uint16_t position = host::cursor_position();
    move(position >> 8, position & 0xFF);
    refresh();
    if (host::beeps().size() > beeps_heard) {
        beeps_heard = host::beeps().size();
        beep();
    }
}

void view() {
    act_on_signal();
    draw();
}

// Terminal keys as the BIOS reports them.
bool bios_key_of_function_key(int code, uint16_t& key) {
    struct Mapping {
        int code;
        uint16_t key;
    };
    static const Mapping MAPPINGS[] = {
        {KEY_ENTER, 0x1C0D}, {KEY_BACKSPACE, 0x0E08}, {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},      {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},
        {KEY_IC, 0x5200},    {KEY_DC, 0x5300},        {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_BTAB, 0x0F00},
    };
    for (const Mapping& mapping : MAPPINGS) {
        if (mapping.code == code) {
            key = mapping.key;
            return true;
        }
    }
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        key = static_cast<uint16_t>((0x3B + code - KEY_F(1)) << 8);
        return true;
    }
    return false;
}

bool bios_key_of_character(wint_t ch, uint16_t& key) {
    switch (ch) {
    case '\r':
    case '\n':
        key = 0x1C0D;
        return true;
    case 27:
        key = 0x011B;
        return true;
    case 8:
    case 127:
        key = 0x0E08;
        return true;
    case '\t':
        key = 0x0F09;
        return true;
    default:
        break;
    }
    if (ch >= 1 && ch <= 26) { // Ctrl and a letter: the letter's key
        uint16_t letter = 0;
        keyscript::key_for_char(static_cast<uint8_t>('a' + ch - 1), letter);
        key = static_cast<uint16_t>((letter & 0xFF00) | ch);
        return true;
    }
    if (ch < 0x80) {
        return keyscript::key_for_char(static_cast<uint8_t>(ch), key);
    }
    // Other characters as DOS gets them typed on the numeric pad: the code
    // page 437 byte with no scan code.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        if (host::cp437_to_unicode(static_cast<uint8_t>(byte)) == ch) {
            key = static_cast<uint16_t>(byte);
            return true;
        }
    }
    return false;
}

void print_final_screen() {
    const char* setaf_cap = tigetstr(const_cast<char*>("setaf"));
    const char* setab_cap = tigetstr(const_cast<char*>("setab"));
    const char* sgr0_cap = tigetstr(const_cast<char*>("sgr0"));
    const char* blink_cap = tigetstr(const_cast<char*>("blink"));
    const char* bold_cap = tigetstr(const_cast<char*>("bold"));
    auto usable = [](const char* capability) {
        return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
    };
    bool coloured = usable(setaf_cap) && usable(setab_cap) && usable(sgr0_cap);
    const uint8_t* page = host::text_page();
    for (int row = 0; row < 25; ++row) {
        std::string text;
        int shown = -1;
        for (int column = 0; column < 80; ++column) {
            uint8_t attribute = page[(row * 80 + column) * 2 + 1];
            if (coloured && attribute != shown) {
                shown = attribute;
                fflush(stdout);
                fputs(text.c_str(), stdout);
                text.clear();
                int foreground = attribute & 0x0F;
                int background = (attribute >> 4) & 0x07;
                putp(sgr0_cap);
                if (sixteen_colours) {
                    putp(tiparm(setaf_cap, CURSES_COLOUR[foreground & 7] + (foreground & 8)));
                } else {
                    if ((foreground & 8) != 0 && usable(bold_cap)) {
                        putp(bold_cap);
                    }
                    putp(tiparm(setaf_cap, CURSES_COLOUR[foreground & 7]));
                }
                putp(tiparm(setab_cap, CURSES_COLOUR[background]));
                if ((attribute & 0x80) != 0 && usable(blink_cap)) {
                    putp(blink_cap);
                }
            }
            host::append_utf8(text, host::cp437_to_unicode(page[(row * 80 + column) * 2]));
        }
        fputs(text.c_str(), stdout);
        if (coloured) {
            putp(sgr0_cap);
        }
        fputc('\n', stdout);
    }
    fflush(stdout);
}

} // namespace

bool terminal_start() {
    setlocale(LC_ALL, "");
    if (initscr() == nullptr) {
        return false;
    }
    terminal_open = true;
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    timeout(20);
    if (has_colors()) {
        start_color();
        sixteen_colours = COLORS >= 16 && COLOR_PAIRS > 128;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < (sixteen_colours ? 16 : 8); ++foreground) {
                uint8_t attribute = static_cast<uint8_t>(background << 4 | foreground);
                short colour = static_cast<short>(CURSES_COLOUR[foreground & 7] +
                                                  (sixteen_colours ? foreground & 8 : 0));
                init_pair(pair_of(attribute), colour, CURSES_COLOUR[background]);
            }
        }
    }
    beeps_heard = host::beeps().size();
    host::set_real_time(true, view);
    return true;
}

void terminal_stop(bool show_final_screen) {
    if (!terminal_open) {
        return;
    }
    terminal_open = false;
    host::set_real_time(false);
    curs_set(1);
    endwin();
    if (show_final_screen) {
        print_final_screen();
    }
}

bool terminal_read_key(uint16_t& key) {
    draw();
    for (;;) {
        act_on_signal();
        host::catch_up_clock();
        wint_t ch = 0;
        int kind = get_wch(&ch);
        if (kind == ERR) {
            continue;
        }
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                clear();
                draw();
                continue;
            }
            if (bios_key_of_function_key(static_cast<int>(ch), key)) {
                return true;
            }
            continue;
        }
        if (bios_key_of_character(ch, key)) {
            return true;
        }
    }
}
