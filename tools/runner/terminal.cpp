// The interactive view: the simulated text page drawn with ncursesw (code
// page 437 as Unicode, the 16 colours, blink, the hardware cursor), and the
// terminal's keys turned into BIOS key codes. The machine keeps real time
// meanwhile: the view is redrawn about 25 times a second while the
// installer works, and the timer runs on while it waits for a key.
//
// Any terminal that can place the cursor will do. One smaller than the page
// shows a request for 80 x 25 instead of a cut-off screen, and the page as
// soon as it is made large enough; in a locale that is not UTF-8 the page's
// line drawing comes from the terminal's own line-drawing set or ASCII
// (narrow_glyphs.cpp). A terminal that cannot place the cursor is refused.
//
// On every way out the terminal is given back: at the end of the run, and
// after Ctrl-C and the other signals, which interrupt.cpp acts on at the next
// redraw or key wait.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_machine.h"
#include "host_screen.h"
#include "modules.h"
#include "runner.h"
#include "terminal_keys.h"

namespace {

// VGA colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) in curses' order; the bright ones are these plus 8.
const short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum { PAGE_ROWS = 25, PAGE_COLUMNS = 80 };

bool terminal_open;
bool sixteen_colours;
bool unicode; // the locale's characters are UTF-8
volatile sig_atomic_t resized;
bool ring_bell;
size_t beeps_heard;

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

// A monochrome adapter reads the attribute its own way: 0x70 is reverse
// video, foreground 1 underlines, 0x00 hides the character, bit 3 is bright
// and every other colour shows as light grey on black.
uint8_t shown_attribute(uint8_t attribute, attr_t& underline) {
    underline = A_NORMAL;
    if (host::video_mode() != 7) {
        return attribute;
    }
    uint8_t blink = attribute & 0x80;
    if ((attribute & 0x77) == 0x70) {
        return static_cast<uint8_t>(blink | 0x70);
    }
    if ((attribute & 0x77) == 0x00) {
        return 0x00;
    }
    if ((attribute & 0x07) == 0x01) {
        underline = A_UNDERLINE;
    }
    return static_cast<uint8_t>(blink | ((attribute & 0x08) != 0 ? 0x0F : 0x07));
}

void note_resize(int) {
    resized = 1;
}

// The terminal's new size, taken when it says it changed (SIGWINCH).
void follow_resize() {
    if (resized == 0) {
        return;
    }
    resized = 0;
    struct winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    clear();
}

// In a terminal too small for the page: what it needs, in lines short
// enough for almost any width, in the middle.
void draw_size_request() {
    char size_line[40];
    snprintf(size_line, sizeof size_line, "This one is %d x %d:", COLS, LINES);
    const char* request[] = {"Ostrin 2 Setup needs a", "terminal of at least",
                             "80 x 25 characters.",    size_line,
                             "please make it larger.", "(Ctrl-C quits.)"};
    erase();
    int count = static_cast<int>(sizeof request / sizeof request[0]);
    for (int i = 0; i < count; ++i) {
        int length = static_cast<int>(strlen(request[i]));
        mvaddnstr(std::max(0, (LINES - count) / 2) + i, std::max(0, (COLS - length) / 2),
                  request[i], COLS);
    }
    curs_set(0);
    refresh();
}

void draw_cell(int row, int column, uint8_t ch, uint8_t stored_attribute) {
    attr_t underline = A_NORMAL;
    uint8_t attribute = shown_attribute(stored_attribute, underline);
    attr_t look = look_of(attribute) | underline;
    if (!unicode) {
        NarrowGlyph glyph = narrow_glyph(ch);
        chtype shown = glyph.line_drawing != 0
                           ? NCURSES_ACS(static_cast<unsigned char>(glyph.line_drawing))
                           : static_cast<chtype>(static_cast<unsigned char>(glyph.ascii));
        mvaddch(row, column, shown | look | COLOR_PAIR(pair_of(attribute)));
        return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(host::cp437_to_unicode(ch)), 0};
    cchar_t cell;
    setcchar(&cell, text, look, pair_of(attribute), nullptr);
    mvadd_wch(row, column, &cell);
}

void draw() {
    follow_resize();
    if (LINES < PAGE_ROWS || COLS < PAGE_COLUMNS) {
        draw_size_request();
        return;
    }
    // In a larger terminal the page sits in the middle, as a monitor shows it.
    int top = (LINES - PAGE_ROWS) / 2;
    int left = (COLS - PAGE_COLUMNS) / 2;
    const uint8_t* page = host::text_page();
    for (int row = 0; row < PAGE_ROWS; ++row) {
        for (int column = 0; column < PAGE_COLUMNS; ++column) {
            const uint8_t* cell = page + (row * PAGE_COLUMNS + column) * 2;
            draw_cell(top + row, left + column, cell[0], cell[1]);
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
    move(top + (position >> 8), left + (position & 0xFF));
    refresh();
    if (module_beep_count() > beeps_heard) {
        beeps_heard = module_beep_count();
        if (ring_bell) {
            beep();
        }
    }
}

void print_final_screen() {
    const char* setaf_cap = tigetstr(const_cast<char*>("setaf"));
    const char* setab_cap = tigetstr(const_cast<char*>("setab"));
    const char* sgr0_cap = tigetstr(const_cast<char*>("sgr0"));
    const char* blink_cap = tigetstr(const_cast<char*>("blink"));
    const char* bold_cap = tigetstr(const_cast<char*>("bold"));
    const char* smul_cap = tigetstr(const_cast<char*>("smul"));
    auto usable = [](const char* capability) {
        return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
    };
    bool coloured = usable(setaf_cap) && usable(setab_cap) && usable(sgr0_cap);
    // Cut to the terminal's width, so that no row wraps onto the next.
    int shown_columns = std::min<int>(PAGE_COLUMNS, COLS);
    const uint8_t* page = host::text_page();
    for (int row = 0; row < PAGE_ROWS; ++row) {
        std::string text;
        int shown = -1;
        for (int column = 0; column < shown_columns; ++column) {
            attr_t underline = A_NORMAL;
            uint8_t attribute = shown_attribute(page[(row * 80 + column) * 2 + 1], underline);
            int look = attribute | (underline != A_NORMAL ? 0x100 : 0);
            if (coloured && look != shown) {
                shown = look;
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
                if (underline != A_NORMAL && usable(smul_cap)) {
                    putp(smul_cap);
                }
            }
            uint8_t ch = page[(row * 80 + column) * 2];
            if (unicode) {
                host::append_utf8(text, host::cp437_to_unicode(ch));
            } else {
                text += narrow_glyph(ch).ascii;
            }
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

void terminal_view() {
    if (terminal_open) {
        draw();
    }
}

bool terminal_usable(std::string& error) {
    setlocale(LC_ALL, "");
    unicode = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* name = getenv("TERM");
    std::string term = name == nullptr || *name == '\0' ? "unset" : "TERM=" + std::string(name);
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = "the terminal (" + term + ") is not one terminfo knows";
        return false;
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        error = "this terminal (" + term +
                ") cannot place the cursor: run the installer in one that can (xterm, the "
                "Linux console) or give a key script with --keys";
        return false;
    }
    return true;
}

bool terminal_start(bool use_terminal_bell, std::string& error) {
    ring_bell = use_terminal_bell;
    // The size is followed here rather than by curses, which would take it
    // in only at the next key read, not while the installer works.
    struct sigaction action = {};
    action.sa_handler = note_resize;
    sigaction(SIGWINCH, &action, nullptr);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        error = "the terminal cannot show the installer's screen";
        return false;
    }
    terminal_open = true;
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
    beeps_heard = module_beep_count();
    return true;
}

void terminal_stop(bool show_final_screen) {
    if (!terminal_open) {
        return;
    }
    terminal_open = false;
    curs_set(1);
    endwin();
    if (show_final_screen) {
        print_final_screen();
    }
}

bool terminal_read_key(uint16_t& key) {
    draw();
    for (;;) {
        host::catch_up_clock(); // and a Ctrl-C acted on
        if (LINES < PAGE_ROWS || COLS < PAGE_COLUMNS) {
            // Keys typed meanwhile wait in the terminal until the page they
            // answer can be seen.
            napms(20);
            draw();
            continue;
        }
        wint_t ch = 0;
        int kind = get_wch(&ch);
        if (kind == ERR) {
            continue;
        }
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            resized = 1;
            draw();
            continue;
        }
        if (bios_key_of_terminal_key(kind == KEY_CODE_YES, static_cast<uint32_t>(ch), key)) {
            return true;
        }
    }
}

// The runner's view of this module: the functions above with C types.
const TerminalModule* ostrin_terminal_module(const HostServices* host) {
    module_attach(host);
    static const TerminalModule module = {
        [](char* error, size_t size) {
            std::string message;
            bool usable = terminal_usable(message);
            module_error(message, error, size);
            return usable;
        },
        [](bool use_terminal_bell, char* error, size_t size) {
            std::string message;
            bool started = terminal_start(use_terminal_bell, message);
            module_error(message, error, size);
            return started;
        },
        terminal_view,
        terminal_stop,
        [](uint16_t* key) { return terminal_read_key(*key); },
    };
    return &module;
}
