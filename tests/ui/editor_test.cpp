// The masked editor driven key by key on the simulated PC: what the field
// shows, where the console cursor stands, what the caller gets back.
#include <gtest/gtest.h>

#include <type_traits>

#include <cctype>

#include "edit_run.h"
#include "ui/editor.h"

using namespace edit_test;

namespace {

// These 17 characters put the cursor at column 7 + 17 = 24 when the edit starts behind the text.
// The path mask has 67 places, so the end of an edit leaves the cursor at 7 + 67 = 74.
const char* const DEFAULT_PATH = "C:\\GAMES\\OSTRIN2\\";
// Fills all 67 places of the path mask, which leaves an insert no room in either the drive or the
// path group.
const std::string FULL_PATH = "C:\\" + std::string(64, 'A');

// Both codes have a low byte of 0, so they carry no character for the field to store.
enum : uint16_t { KEY_F1 = 0x3B00, KEY_PGUP = 0x4900 };

// One key and, when given, the field (trailing spaces cut) and the cursor's
// column after it; after the key that ends the edit, as the end leaves them.
struct Step {
    uint16_t key;
    // Null means the field is not checked after this key, while an empty string demands that it
    // show nothing but spaces.
    const char* field = nullptr;
    // Columns count from 1, which leaves 0 free to mean that the cursor is not checked.
    int column = 0;
};

struct Case {
    const char* name;
    Call call;
    // Null skips this check, as for a step, but the initial column is compared in every case.
    const char* initial_field;
    int initial_column;
    // The last key must end the edit and the ones before it must not, because KeyByKey expects
    // exactly one keyboard wait per key.
    std::vector<Step> steps;
    uint16_t result;
    // Kept apart from the drawn field because the two can differ: with '*' as the echo character
    // the screen ends as **-** while the buffer holds 12x03.
    std::string buffer;
    // The empty default is compared too, so a case that lists no beeps fails if one sounds.
    std::vector<uint16_t> beeps_hz = {};
};

// The field's choices are types of their own: one given for another (once
// easy with eleven positional arguments) does not compile.
static_assert(!std::is_convertible_v<EditStart, EditRequirement>);
// The trait tests implicit conversion in one direction only, so catching two swapped arguments
// takes a check for each order.
static_assert(!std::is_convertible_v<EditRequirement, EditStart>);
static_assert(!std::is_convertible_v<EditEnd, EditStart>);
static_assert(!std::is_convertible_v<EditStart, EditEnd>);
static_assert(!std::is_convertible_v<EditRequirement, EditEnd>);

// Keeps the defaults of the path prompt: a field of 68 cells holds the 67 places and the cursor
// behind them, so these cases never scroll.
Call path(const std::string& text) {
    return Call{.text = text};
}

// The field covers columns 7 to 14. A mask of up to seven places fits with the cursor behind it,
// as 999-999 does when it ends at 14, so nothing scrolls.
Call small(const char* mask, EditEnd mode, EditStart init, const char* text = "") {
    return Call{.mask = mask, .text = text, .mode = mode, .width = 8, .init = init};
}

const Case CASES[] = {
    {"default path: shown whole, cursor behind it",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_ENTER, DEFAULT_PATH, 74}},
     KEY_ENTER,
     DEFAULT_PATH},
    {"drive letter stored upper case, a digit refused, an S position upper cases",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_HOME, DEFAULT_PATH, 7},
      {typed('5'), DEFAULT_PATH, 7},
      {typed('d'), "D:\\GAMES\\OSTRIN2\\", 10},
      {typed('a'), "D:\\AAMES\\OSTRIN2\\", 11},
      {KEY_ENTER, "D:\\AAMES\\OSTRIN2\\", 74}},
     KEY_ENTER,
     "D:\\AAMES\\OSTRIN2\\"},
    {"the drive alone: the cursor starts on the drive letter",
     path("C:\\"),
     "C:\\",
     7,
     {{KEY_ESC, "C:\\", 74}},
     KEY_ESC,
     "C:\\"},
    {"Enter on the drive letter moves to the path, Enter again ends",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_HOME, DEFAULT_PATH, 7}, {KEY_ENTER, DEFAULT_PATH, 10}, {KEY_ENTER, DEFAULT_PATH, 74}},
     KEY_ENTER,
     DEFAULT_PATH},
    {"filling the last placeholder ends the edit with 14",
     path("C:\\" + std::string(63, 'A')),
     nullptr,
     73,
     {{typed('z'), nullptr, 74}},
     EDIT_AUTO_EXIT,
     "C:\\" + std::string(63, 'A') + "Z"},
    {"Esc ends the edit and still hands back the edited text",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_BACKSPACE, "C:\\GAMES\\OSTRIN2", 23}, {KEY_ESC, "C:\\GAMES\\OSTRIN2", 74}},
     KEY_ESC,
     "C:\\GAMES\\OSTRIN2"},
    {"insert moves the rest of the group right, the end of the text with it",
     path("C:\\GAMES\\"),
     "C:\\GAMES\\",
     16,
     {{KEY_HOME, nullptr, 7},
      {KEY_RIGHT, nullptr, 10},
      {KEY_INS, "C:\\GAMES\\", 10},
      {typed('x'), "C:\\XGAMES\\", 11},
      {KEY_END, "C:\\XGAMES\\", 17},
      {KEY_ESC, "C:\\XGAMES\\", 74}},
     KEY_ESC,
     "C:\\XGAMES\\"},
    {"Backspace after the insert restores the path and its end",
     path("C:\\GAMES\\"),
     "C:\\GAMES\\",
     16,
     {{KEY_HOME},
      {KEY_RIGHT},
      {KEY_INS},
      {typed('x'), "C:\\XGAMES\\", 11},
      {KEY_BACKSPACE, "C:\\GAMES\\", 10},
      {KEY_END, "C:\\GAMES\\", 16},
      {KEY_ESC}},
     KEY_ESC,
     "C:\\GAMES\\"},
    {"Backspace on the path's first character blanks the drive letter",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_HOME},
      {KEY_RIGHT, DEFAULT_PATH, 10},
      {KEY_BACKSPACE, " :\\GAMES\\OSTRIN2\\", 7},
      {KEY_ENTER, " :\\GAMES\\OSTRIN2\\", 10},
      {KEY_ENTER}},
     KEY_ENTER,
     " :\\GAMES\\OSTRIN2\\"},
    {"Del on the last character blanks it and pulls the end of the text back",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_LEFT, DEFAULT_PATH, 23},
      {KEY_DEL, "C:\\GAMES\\OSTRIN2", 23},
      {KEY_END, "C:\\GAMES\\OSTRIN2", 23},
      {KEY_ESC}},
     KEY_ESC,
     "C:\\GAMES\\OSTRIN2"},
    {"Ctrl-Y leaves a blank, the colon and the backslash",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_CTRL_Y, " :\\", 7}, {KEY_ENTER, " :\\", 10}, {KEY_ENTER, " :\\", 74}},
     KEY_ENTER,
     " :\\"},
    {"a text longer than the mask is cut to it; keys without a character are ignored",
     path("C:\\" + std::string(65, 'B')),
     nullptr,
     74,
     {{typed('q'), nullptr, 74}, {KEY_F1, nullptr, 74}, {KEY_PGUP, nullptr, 74}, {KEY_ENTER}},
     KEY_ENTER,
     "C:\\" + std::string(64, 'B')},
    {"insert into a group whose last place is taken beeps and changes nothing",
     path(FULL_PATH),
     FULL_PATH.c_str(),
     74,
     {{KEY_HOME, nullptr, 7},
      {KEY_INS},
      {typed('d'), FULL_PATH.c_str(), 7},
      {KEY_RIGHT, nullptr, 10},
      {typed('q'), FULL_PATH.c_str(), 10},
      {KEY_ESC}},
     KEY_ESC,
     FULL_PATH,
     {2000, 2000}},
    {"insert into an empty one-place group stores the character",
     path(DEFAULT_PATH),
     DEFAULT_PATH,
     24,
     {{KEY_HOME},
      {KEY_RIGHT},
      {KEY_BACKSPACE, " :\\GAMES\\OSTRIN2\\", 7},
      {KEY_INS},
      {typed('e'), "E:\\GAMES\\OSTRIN2\\", 10},
      {KEY_ENTER}},
     KEY_ENTER,
     "E:\\GAMES\\OSTRIN2\\"},
    {"required: leaving untouched beeps and clears the field, the edit goes on",
     Call{.text = DEFAULT_PATH, .required = EDIT_REQUIRED},
     DEFAULT_PATH,
     24,
     {{KEY_ENTER, " :\\", 7}, {typed('e'), "E:\\", 10}, {KEY_ENTER, "E:\\", 74}},
     KEY_ENTER,
     "E:\\",
     {1000}},
    {"required: Esc refused too; a character taken back counts as untyped",
     Call{.mask = "SSS",
          .text = "",
          .width = 8,
          .required = EDIT_REQUIRED,
          .init = EDIT_START_EMPTY},
     "",
     7,
     {{typed('a'), "A", 8},
      {KEY_BACKSPACE, "", 7},
      {KEY_ESC, "", 7},
      {typed('b'), "B", 8},
      {KEY_ESC, "B", 10}},
     KEY_ESC,
     "B",
     {1000}},
    {"stepping mode: the cursor steps onto a literal, which takes nothing",
     small("99-99", EDIT_ON_EXIT_KEYS, EDIT_START_EMPTY),
     "  -",
     7,
     {{typed('1'), "1 -", 8},
      {typed('2'), "12-", 9},
      {KEY_DEL, "12-", 9},
      {typed('3'), "12-", 9},
      {KEY_ENTER, "12-", 10},
      {typed('3'), "12-3", 11},
      {typed('4'), "12-34", 12},
      {KEY_ENTER, "12-34", 12}},
     KEY_ENTER,
     "12-34"},
    {"stepping mode: Right at the end of the text stays on a literal",
     small("99-99", EDIT_ON_EXIT_KEYS, EDIT_START_EMPTY),
     "  -",
     7,
     {{typed('1')},
      {typed('2'), "12-", 9},
      {KEY_LEFT, "12-", 8},
      {KEY_RIGHT, "12-", 9},
      {KEY_RIGHT, "12-", 9},
      {KEY_ESC, "12-00", 12}},
     KEY_ESC,
     "12-00"},
    {"stepping mode: Right inside the text skips literals",
     small("99-99", EDIT_ON_EXIT_KEYS, EDIT_START_FILLED, "12-34"),
     "12-34",
     12,
     {{KEY_HOME, nullptr, 7}, {KEY_RIGHT, nullptr, 8}, {KEY_RIGHT, "12-34", 10}, {KEY_ESC}},
     KEY_ESC,
     "12-34"},
    {"auto mode: typing and Right skip the literal",
     small("99-99", EDIT_AUTO_EXIT, EDIT_START_EMPTY),
     "  -",
     7,
     {{typed('1'), "1 -", 8},
      {typed('2'), "12-", 10},
      {KEY_LEFT, "12-", 8},
      {KEY_RIGHT, "12-", 10},
      {KEY_ESC, "12-00", 12}},
     KEY_ESC,
     "12-00"},
    {"a digit group holding 1 2 becomes 012 on Enter, an untouched one 000 at the end",
     small("999-999", EDIT_AUTO_EXIT, EDIT_START_EMPTY),
     "   -",
     7,
     {{typed('1')}, {typed('2'), "12 -", 9}, {KEY_ENTER, "012-", 11}, {KEY_ESC, "012-000", 14}},
     KEY_ESC,
     "012-000"},
    {"five digit places holding 1 2 become 00012; Enter past the last group ends",
     small("99999", EDIT_AUTO_EXIT, EDIT_START_EMPTY),
     "",
     7,
     {{typed('1')}, {typed('2')}, {KEY_ENTER, "00012", 12}},
     KEY_ENTER,
     "00012"},
    {"digits after the first blank are overwritten by the justified ones",
     small("999", EDIT_AUTO_EXIT, EDIT_START_FILLED, "1 3"),
     "1 3",
     10,
     {{KEY_HOME, "1 3", 7}, {KEY_ENTER, "001", 10}},
     KEY_ENTER,
     "001"},
    {"Enter turns a group's trailing blank characters into spaces",
     Call{.mask = "SSS", .text = "", .blank = '_', .width = 8, .init = EDIT_START_EMPTY},
     "___",
     7,
     {{typed('a'), "A__", 8}, {KEY_ENTER, "A", 10}},
     KEY_ENTER,
     "A"},
    {"a text of spaces only is handed back empty",
     small("SSSS", EDIT_AUTO_EXIT, EDIT_START_FILLED, "    "),
     "",
     7,
     {{typed(' '), "", 8}, {KEY_ESC, "", 11}},
     KEY_ESC,
     ""},
    {"Del closes the gap inside its own group only",
     small("XXX999", EDIT_AUTO_EXIT, EDIT_START_FILLED, "ABC123"),
     "ABC123",
     13,
     {{KEY_HOME}, {KEY_RIGHT, nullptr, 8}, {KEY_DEL, "AC 123", 8}, {KEY_ESC, "AC 123", 13}},
     KEY_ESC,
     "AC 123"},
    {"insert shifts its own group only",
     small("XXX999", EDIT_AUTO_EXIT, EDIT_START_FILLED, "AB 123"),
     "AB 123",
     13,
     {{KEY_HOME}, {KEY_INS}, {typed('z'), "ZAB123", 8}, {KEY_ESC, "ZAB123", 13}},
     KEY_ESC,
     "ZAB123"},
    {"shifted characters take the case of the place they move to",
     small("Xxx", EDIT_AUTO_EXIT, EDIT_START_FILLED, "AB"),
     "AB",
     9,
     {{KEY_HOME},
      {KEY_INS},
      {typed('q'), "Qab", 8},
      {KEY_HOME, "Qab", 7},
      {KEY_DEL, "Ab", 7},
      {KEY_ESC, "Ab", 10}},
     KEY_ESC,
     "Ab"},
    {"a shifted character its new place refuses becomes blank",
     small("WaA", EDIT_AUTO_EXIT, EDIT_START_FILLED, "k\x81"),
     "k\x81",
     9,
     {{KEY_LEFT, nullptr, 8}, {KEY_INS}, {typed('Z'), "kz", 9}, {KEY_ESC, "kz", 10}},
     KEY_ESC,
     "kz"},
    {"only literals before the cursor: Left and Backspace do nothing",
     small("-SS", EDIT_AUTO_EXIT, EDIT_START_FILLED, "-ab"),
     "-ab",
     10,
     {{KEY_HOME, "-ab", 8},
      {KEY_LEFT, "-ab", 8},
      {KEY_BACKSPACE, "-ab", 8},
      {KEY_END, "-ab", 10},
      {KEY_ESC, "-ab", 10}},
     KEY_ESC,
     "-ab"},
    {"the echo character hides entered characters, not blanks or literals",
     Call{.mask = "99-99",
          .text = "12x3",
          .blank = '_',
          .width = 8,
          .echo = '*',
          .init = EDIT_START_FILLED},
     "**-*_",
     11,
     {{KEY_ESC, "**-**", 12}},
     KEY_ESC,
     "12x03"},
    {"shown as text, a literal place keeps the caller's character",
     Call{.mask = "99-99", .text = "12x3", .blank = '_', .width = 8},
     "12x3_",
     11,
     {{KEY_ESC, "12x03", 12}},
     KEY_ESC,
     "12x03"},
    {"a space is not the blank character, so it is echoed",
     Call{.mask = "SSSS", .text = "ab", .blank = '_', .width = 8, .echo = '*'},
     "**__",
     9,
     {{typed('c'), "***_", 10}, {KEY_ESC, "****", 11}},
     KEY_ESC,
     "abC"},
    {"a narrow field scrolls with the cursor; Home and End jump",
     Call{.text = "C:\\", .width = 10},
     "C:\\",
     7,
     {{typed('d'), "D:\\", 10},
      {typed('a'), nullptr, 11},
      {typed('b')},
      {typed('c')},
      {typed('d')},
      {typed('e')},
      {typed('f'), "D:\\ABCDEF", 16},
      {typed('g'), ":\\ABCDEFG", 16},
      {typed('h'), "\\ABCDEFGH", 16},
      {KEY_HOME, "D:\\ABCDEFG", 7},
      {KEY_END, "\\ABCDEFGH", 16},
      {KEY_LEFT, "\\ABCDEFGH", 15},
      {KEY_LEFT},
      {KEY_LEFT},
      {KEY_LEFT},
      {KEY_LEFT},
      {KEY_LEFT},
      {KEY_LEFT},
      {KEY_LEFT, "\\ABCDEFGH", 8},
      {KEY_LEFT, "D:\\ABCDEFG", 7},
      {KEY_ESC, "", 16}},
     KEY_ESC,
     "D:\\ABCDEFGH"},
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name on a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Holds no state of its own: run_edit resets the machine, the buffer and the result for each run,
// so the cases do not depend on their order.
class EditCase : public ::testing::TestWithParam<Case> {};

// Plays all keys of a case in one run and judges the recorded shots afterwards, so a wrong field
// after one key does not stop the checks of the later ones.
TEST_P(EditCase, KeyByKey) {
    const Case& c = GetParam();
    std::vector<uint16_t> keys;
    for (const Step& step : c.steps) {
        keys.push_back(step.key);
    }
    const EditRun run = run_edit(c.call, keys);
    // These three must hold before shots can be matched to keys. An edit that ends too early
    // leaves keys in the queue, and one that outlasts its last key waits once more than there are
    // steps.
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.keys_left, 0u);
    ASSERT_EQ(run.waits.size(), c.steps.size());

    if (c.initial_field != nullptr) {
        EXPECT_EQ(trimmed(run.waits[0].field), c.initial_field) << "before the first key";
    }
    EXPECT_EQ(run.waits[0].column, c.initial_column) << "before the first key";
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // Key i shows its effect at the next wait, and the last key has none because it ends the
        // edit. With three steps, keys 0 and 1 are judged by waits[1] and waits[2], and key 2 by
        // the shot taken after the return. The failure messages count keys from 0 in the same way.
        const Shot& shot = i + 1 < run.waits.size() ? run.waits[i + 1] : run.after;
        if (step.field != nullptr) {
            EXPECT_EQ(trimmed(shot.field), step.field) << "after key " << i;
        }
        if (step.column != 0) {
            EXPECT_EQ(shot.column, step.column) << "after key " << i;
        }
        // Checked after every key, since the editor works on a single line and the cursor must not
        // leave it.
        EXPECT_EQ(shot.row, c.call.row) << "after key " << i;
    }
    EXPECT_EQ(run.result, c.result);
    // The run's string was built up to the first zero byte, so what lies behind the terminator in
    // the buffer is not compared.
    EXPECT_EQ(run.buffer, c.buffer);
    // The frequencies are compared as a list in the order they sounded, so a missing, extra or
    // swapped beep fails. The cases expect 1000 Hz when a required field refuses to be left and
    // 2000 Hz when an insert finds no room.
    std::vector<uint16_t> beeps_hz;
    for (const host::Beep& beep : run.beeps) {
        beeps_hz.push_back(beep.frequency_hz);
        EXPECT_EQ(beep.duration_ms, 250u);
    }
    EXPECT_EQ(beeps_hz, c.beeps_hz);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique. The index in front ensures the second even if two descriptions become alike; the first
// case is called 0_default_path__shown_whole__cursor_behind_it.
INSTANTIATE_TEST_SUITE_P(Editor, EditCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* at = info.param.name; *at != '\0'; ++at) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             }
                             return name;
                         });

TEST(Editor, FieldIsDrawnInTheConsoleColoursAcrossItsWidthOnly) {
    const EditRun run = run_edit(path(DEFAULT_PATH), {KEY_ESC});
    ASSERT_EQ(run.exit_code, 0);
    const Shot& shot = run.waits[0];
    // Compared untrimmed: 17 characters of path and 51 spaces make up the full width of 68, so the
    // blank cells must be drawn as well.
    EXPECT_EQ(shot.field, DEFAULT_PATH + std::string(51, ' '));
    // 0x1F is white on blue, the console's colours, and is expected on the empty cells as much as
    // on the text.
    EXPECT_EQ(shot.attributes, std::string(68, '\x1F'));
    // A line of the screen text takes 81 characters, 80 cells and a separator, so row 4 begins at
    // 3 * 81 = 243.
    const std::string row4 = shot.screen.substr(3 * 81, 80);
    // The field fills offsets 6 to 73 of the row. The six cells on either side were blank before
    // and must still be, as 6 + 68 + 6 = 80.
    EXPECT_EQ(row4.substr(0, 6), std::string(6, ' '));
    EXPECT_EQ(row4.substr(74), std::string(6, ' '));
}

// Insert mode starts off and each Ins toggles it, so the two shapes alternate from wait to wait:
// 0x0607 is the low line and 0x0014 the block. The caller's shape, 0x0B0C, differs from both, so
// the last check can pass only if the editor puts it back.
TEST(Editor, InsShowsTheBlockCursorAndTheCallersShapeComesBack) {
    const EditRun run = run_edit(path(DEFAULT_PATH), {KEY_INS, KEY_INS, KEY_INS, KEY_ESC});
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.waits.size(), 4u);
    EXPECT_EQ(run.waits[0].shape, 0x0607);
    EXPECT_EQ(run.waits[1].shape, 0x0014);
    EXPECT_EQ(run.waits[2].shape, 0x0607);
    EXPECT_EQ(run.waits[3].shape, 0x0014);
    EXPECT_EQ(run.after.shape, CALLER_SHAPE);
}

// A key and the one exit flag that lets it end the edit.
struct ExitCase {
    uint16_t key;
    uint16_t flag;
};

// Shows the pair in decimal when a test fails; Esc, for instance, appears as key 283 if its code
// is 0x011B.
void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << "key " << c.key << ", flag " << c.flag;
}

class ExitKey : public ::testing::TestWithParam<ExitCase> {};

// The five flags tested by ExitKey, from which each case removes its own for the second run.
const uint16_t ALL_EXITS = EXIT_ON_ESC | EXIT_ON_UP | EXIT_ON_DOWN | EXIT_ON_ENTER | EXIT_ON_TAB;

// Tests a flag from both sides. With only its own flag set, the key must end the edit and be the
// result; with the other four set, the same key must be read and the edit go on. The field is
// optional, so leaving it empty is not refused.
TEST_P(ExitKey, EndsOnlyWithItsFlag) {
    const ExitCase& c = GetParam();
    Call call = small("SSS", EDIT_AUTO_EXIT, EDIT_START_EMPTY);
    call.exit_flags = c.flag;
    EditRun run = run_edit(call, {c.key});
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.result, c.key);

    // The second run needs a key that can still end it. Esc serves, except where Esc itself is
    // tested and its flag is gone; then Tab takes over.
    const uint16_t other = c.key == KEY_ESC ? KEY_TAB : KEY_ESC;
    call.exit_flags = ALL_EXITS & ~c.flag;
    run = run_edit(call, {c.key, other});
    ASSERT_EQ(run.exit_code, 0);
    // An empty queue shows that both keys were read, and the result shows that the second one
    // ended the edit.
    EXPECT_EQ(run.keys_left, 0u);
    EXPECT_EQ(run.result, other);
}

// No name generator is given, so the tests are numbered 0 to 4 and PrintTo tells which key and
// flag a failure is about.
INSTANTIATE_TEST_SUITE_P(Editor, ExitKey,
                         ::testing::Values(ExitCase{KEY_ESC, EXIT_ON_ESC},
                                           ExitCase{KEY_UP, EXIT_ON_UP},
                                           ExitCase{KEY_DOWN, EXIT_ON_DOWN},
                                           ExitCase{KEY_ENTER, EXIT_ON_ENTER},
                                           ExitCase{KEY_TAB, EXIT_ON_TAB}));

// The runs share one process, so a scroll offset that outlived its call would show up in the next
// one. Both ways of starting, filled and empty, are tried after a call that ended scrolled.
TEST(Editor, EveryCallStartsItsOwnScroll) {
    // Ends scrolled far right (the end shows position 67 in the last column).
    Call narrow{.text = "C:\\", .width = 10};
    // With position 67 in the last of ten cells, the view begins at position 58. Carried over,
    // that offset would hide the whole 17-character path in the next run.
    ASSERT_EQ(run_edit(narrow, {KEY_ESC}).exit_code, 0);

    EditRun run = run_edit(path(DEFAULT_PATH), {KEY_ESC});
    EXPECT_EQ(trimmed(run.waits[0].field), DEFAULT_PATH);
    EXPECT_EQ(run.waits[0].column, 24);

    // Scrolls again, because the wide field in between ends with its view at the start and would
    // leave nothing to detect.
    ASSERT_EQ(run_edit(narrow, {KEY_ESC}).exit_code, 0);
    Call empty = path(DEFAULT_PATH);
    empty.init = EDIT_START_EMPTY;
    run = run_edit(empty, {KEY_ESC});
    // An empty start ignores the text passed in. Only the mask's colon and backslash are drawn,
    // behind a blank drive letter where the cursor waits.
    EXPECT_EQ(trimmed(run.waits[0].field), " :\\");
    EXPECT_EQ(run.waits[0].column, 7);
}

// Three calls run in one program, each ended by its own Esc. The heap holds 67 + 1 = 68 bytes, so
// a copy kept from the first call would leave no room for the second, and the run would not exit
// with 0.
TEST(Editor, WorkingCopyIsGivenBackAfterEachCall) {
    // Room for exactly one copy of the 67-character mask and its terminator.
    const EditRun run = run_edit(path(DEFAULT_PATH), {KEY_ESC, KEY_ESC, KEY_ESC}, 3, 68);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.keys_left, 0u);
    EXPECT_EQ(run.buffer, DEFAULT_PATH);
}

// With no heap at all, the editor must stop the program before it takes any input. The one key
// offered answers the error message, so the only wait recorded is the one that shows it.
TEST(Editor, NoMemoryForTheWorkingCopyIsFatal) {
    const EditRun run = run_edit(path(DEFAULT_PATH), {typed('x')}, 1, 0);
    EXPECT_EQ(run.exit_code, 1);
    // An assertion rather than an expectation, because the next lines read waits[0].
    ASSERT_EQ(run.waits.size(), 1u);
    EXPECT_NE(run.waits[0].screen.find("Not enough Free memory."), std::string::npos);
    EXPECT_NE(run.waits[0].screen.find("Fatal Error"), std::string::npos);
}

// Inputs: a z 5 space \ 0x7F 0x81 0x9A 0x9B 0x1F 0x00.
const uint8_t INPUTS[] = {'a', 'Z', '5', ' ', '\\', 0x7F, 0x81, 0x9A, 0x9B, 0x1F, 0x00};

// What each input is stored as, in the order of INPUTS, with 0 for refused. The length follows
// INPUTS, but a value left out of a row becomes 0 and so reads as a refusal.
struct AcceptRow {
    char mask;
    uint8_t stored[sizeof INPUTS];
};

// Upper-case masks store a as A, lower-case ones store Z as z, and W and w keep the case as typed.
// Only ASCII letters are converted: x, a, W and w take 0x81 and 0x9A unchanged, while X, A, S and
// s refuse them. A literal and the mask's terminator accept nothing.
const AcceptRow ACCEPT[] = {
    {'9', {0, 0, '5', 0, 0, 0, 0, 0, 0, 0, 0}},
    {'X', {'A', 'Z', 0, ' ', 0, 0, 0, 0, 0, 0, 0}},
    {'x', {'a', 'z', 0, ' ', 0, 0, 0x81, 0x9A, 0, 0, 0}},
    {'A', {'A', 'Z', '5', ' ', 0, 0, 0, 0, 0, 0, 0}},
    {'a', {'a', 'z', '5', ' ', 0, 0, 0x81, 0x9A, 0, 0, 0}},
    {'S', {'A', 'Z', '5', ' ', '\\', 0x7F, 0, 0, 0, 0, 0}},
    {'s', {'a', 'z', '5', ' ', '\\', 0x7F, 0, 0, 0, 0, 0}},
    {'W', {'a', 'Z', '5', ' ', 0, 0, 0x81, 0x9A, 0, 0, 0}},
    {'w', {'a', 'Z', '5', ' ', 0, 0, 0x81, 0x9A, 0, 0, 0}},
    {'-', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {'\0', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Calls accept_char directly, without a simulated run, for all 11 masks with all 11 inputs.
TEST(Editor, EachPlaceholderAcceptsAndStoresItsCharacters) {
    for (const AcceptRow& row : ACCEPT) {
        for (size_t i = 0; i < sizeof INPUTS; ++i) {
            // An expectation lets the loop go on, so one run lists every wrong pair. The message
            // gives the input in hex, since some of the bytes cannot be printed.
            EXPECT_EQ(accept_char(INPUTS[i], static_cast<uint8_t>(row.mask)), row.stored[i])
                << "mask '" << row.mask << "' input 0x" << std::hex << int(INPUTS[i]);
        }
    }
}

} // namespace
