/*
 * Makes filler text of an exact byte size for the demo: pseudo-random prose with headings from
 * document(), and a fixed DOS batch script stretched by batch_file(). One Random, seeded by the
 * caller, is passed by reference from document() to sentence(), so the order and number of draws
 * shape all the text that follows; adding or dropping a draw changes the result for a given seed.
 * Both builders grow a string until it reaches the requested size and then cut the surplus. Each
 * needs a minimum size, noted where it cuts.
 */
#include "demo_content.h"

#include <cstring>
#include <string>

namespace demo {

namespace {

// sentence() picks words by index, so inserting or reordering entries changes the text made from a
// given seed.
const char* const WORDS[] = {
    "the",      "of",       "and",     "to",       "a",       "in",        "is",       "you",
    "that",     "it",       "for",     "on",       "with",    "as",        "are",      "be",
    "this",     "your",     "can",     "or",       "by",      "not",       "from",     "at",
    "will",     "all",      "have",    "game",     "one",     "if",        "an",       "which",
    "when",     "there",    "more",    "each",     "use",     "their",     "out",      "level",
    "player",   "key",      "press",   "screen",   "sound",   "card",      "memory",   "disk",
    "file",     "program",  "Ostrin",  "ship",     "planet",  "enemy",     "weapon",   "shield",
    "energy",   "fuel",     "map",     "mission",  "pilot",   "sector",    "station",  "cargo",
    "laser",    "missile",  "engine",  "speed",    "control", "joystick",  "keyboard", "mouse",
    "option",   "menu",     "setup",   "install",  "drive",   "directory", "version",  "copy",
    "order",    "register", "price",   "support",  "help",    "manual",    "system",   "computer",
    "graphics", "music",    "effects", "settings", "start",   "end",       "time",     "score",
    "points",   "bonus",    "lives",   "extra",    "hidden",  "secret",    "world",    "galaxy",
    "star",     "must",     "should",  "may",      "first",   "new",       "other",    "some",
    "than",     "then",     "them",    "these",    "only",    "also",      "after",    "before",
    "through",  "over",     "under",   "again",    "about",   "into",      "very",     "most",
    "many",     "such",     "where",   "while",    "because", "any",       "every",    "without",
    "make",     "take",     "find",    "give",     "keep",    "move",      "turn",     "fire",
    "land",     "fly",      "save",    "load",     "choose",  "select",    "return",   "change",
    "check",    "read",     "write",   "run",      "type",    "free",      "full",     "high",
    "low",      "left",     "right",   "up",       "down",    "next",      "last",     "back",
    "small",    "large",    "fast",    "slow",     "good",    "best",      "easy",     "hard",
    "dark",     "bright",   "old",
};
} // namespace

const int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

namespace {

// Words are joined by single spaces, with none at either end, and exactly one mark closes the
// sentence. document() relies on both when it splits at spaces and drops the mark from a heading.
std::string sentence(Random& r, const TextStyle& style) {
    std::string s;
    int words = 4 + static_cast<int>(r.below(12));
    for (int w = 0; w < words; ++w) {
        // The index is used as drawn, so the style's vocabulary must keep it below WORD_COUNT.
        std::string word = WORDS[r.skewed(static_cast<uint32_t>(style.vocabulary))];
        // Only a lower-case letter is shifted ('s' - 'a' + 'A' gives 'S'), so "Ostrin" passes
        // through unchanged.
        if (w == 0 && word[0] >= 'a' && word[0] <= 'z')
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        // The number is glued on without a space, as in "game42", so wrapping never parts it from
        // its word.
        if (r.below(40) == 0)
            word += std::to_string(r.below(1000));
        s += (w ? " " : "") + word;
        // The last word takes no comma because the closing mark follows it; for that word the test
        // stops before the draw and uses up no random number.
        if (w + 1 < words && r.below(10) == 0)
            s += ",";
    }
    return s + (r.below(8) == 0 ? "!" : ".");
}

} // namespace

// Paragraphs wrapped at the style's width, DOS line ends, headings between
// them; exactly size bytes, ending in a line end.
Bytes document(uint64_t seed, size_t size, const TextStyle& style, const char* title) {
    Random r(seed);
    std::string text =
        std::string(title) + "\r\n" + std::string(std::strlen(title), '=') + "\r\n\r\n";
    int section = 1;
    // When the loop ends the text holds at least size bytes, so the resize below can only shorten
    // it and never fills up with zero bytes.
    while (text.size() < size) {
        if (r.below(5) == 0) {
            std::string heading = std::to_string(section++) + ". " + sentence(r, style);
            // Drops the closing mark before the underline takes its length from the heading.
            heading.pop_back();
            text += heading + "\r\n" + std::string(heading.size(), '-') + "\r\n\r\n";
        }
        // The line is kept across the sentences of a paragraph, so a new sentence goes on where
        // the last one stopped.
        std::string line;
        int sentences = 2 + static_cast<int>(r.below(6));
        for (int i = 0; i < sentences; ++i) {
            std::string s = sentence(r, style);
            size_t start = 0;
            while (start < s.size()) {
                size_t space = s.find(' ', start);
                std::string word =
                    s.substr(start, space == std::string::npos ? std::string::npos : space - start);
                start = space == std::string::npos ? s.size() : space + 1;
                // The 1 is the joining space. At width 20, a line of 15 characters still takes a
                // word of 4 (15 + 1 + 4 = 20), while a word of 5 starts a new line. The empty test
                // keeps a word longer than the width from putting out a blank line first; it gets
                // a line of its own.
                if (!line.empty() &&
                    line.size() + 1 + word.size() > static_cast<size_t>(style.width)) {
                    text += line + "\r\n";
                    line.clear();
                }
                line += (line.empty() ? "" : " ") + word;
            }
        }
        // The wrap loop leaves the last line unwritten, so it is put out here with the blank line
        // that ends the paragraph.
        text += line + "\r\n\r\n";
    }
    // Needs size to be at least 2, since the subtraction is unsigned. The cut may fall inside a
    // word or even the title.
    text.resize(size - 2);
    text += "\r\n";
    return Bytes(text.begin(), text.end());
}

namespace {

// The ":end" line must stay last, because batch_file() finds its place by counting back from the
// end. The quotes around %1 keep the comparisons valid when no argument is given.
const char BATCH[] = "@echo off\r\n"
                     "rem Ostrin 2 launcher: checks the sound setup and starts the game.\r\n"
                     "rem Run SETUP.EXE again to reinstall.\r\n"
                     "cls\r\n"
                     "if \"%1\"==\"/?\" goto help\r\n"
                     "if \"%1\"==\"/nosound\" goto nosound\r\n"
                     "if not exist OSTRIN2.EXE goto missing\r\n"
                     "if not exist WORLD.DAT goto missing\r\n"
                     "if not exist PICTURES.DAT goto missing\r\n"
                     "if \"%BLASTER%\"==\"\" goto nosound\r\n"
                     "OSTRIN2.EXE /driver SBSOUND.DRV %1 %2 %3\r\n"
                     "goto end\r\n"
                     ":nosound\r\n"
                     "echo Starting Ostrin 2 without sound.\r\n"
                     "OSTRIN2.EXE /nosound %2 %3\r\n"
                     "goto end\r\n"
                     ":missing\r\n"
                     "echo Some files of Ostrin 2 are missing.\r\n"
                     "echo Please run SETUP.EXE from the original disk again.\r\n"
                     "goto end\r\n"
                     ":help\r\n"
                     "echo.\r\n"
                     "echo ZQ2 [/nosound] [/level n] [/pilot name]\r\n"
                     "echo.\r\n"
                     "echo   /nosound    play without music and sound effects\r\n"
                     "echo   /level n    start at level n (1 to 9) of a saved game\r\n"
                     "echo   /pilot name continue the career of a saved pilot\r\n"
                     "echo.\r\n"
                     "echo Keys in the game:\r\n"
                     "echo   arrows      steer the ship\r\n"
                     "echo   space       fire the lasers\r\n"
                     "echo   M           launch a missile\r\n"
                     "echo   S           raise or lower the shields\r\n"
                     "echo   P           pause the game\r\n"
                     "echo   F1          help screen\r\n"
                     "echo   F2          save the game\r\n"
                     "echo   F3          load a saved game\r\n"
                     "echo   Esc         back to the menu\r\n"
                     "echo.\r\n"
                     "echo The sound driver needs the BLASTER variable, for example:\r\n"
                     "echo   SET BLASTER=A220 I7 D1 T4\r\n"
                     "echo Put that line in your AUTOEXEC.BAT and restart the computer.\r\n"
                     "echo.\r\n"
                     ":end\r\n";

} // namespace

Bytes batch_file(size_t size) {
    std::string text = BATCH;
    // Padding comments between the label and its end keep the size exact.
    std::string pad;
    // Adds 5 bytes a turn and so may overshoot by up to 4; the resize trims that.
    while (text.size() + pad.size() < size)
        pad += "rem\r\n";
    // Needs size to be no less than the length of BATCH, or the unsigned difference wraps around.
    pad.resize(size - text.size());
    if (pad.size() >= 2) {
        // The trim can cut off the last line end, so the final two bytes are overwritten with one.
        // For a gap of 12, the pad grows to 15 bytes, is cut after "re", and those two letters
        // become the line end, leaving two comments and an empty line.
        pad[pad.size() - 2] = '\r';
        pad[pad.size() - 1] = '\n';
    }
    // Goes in just before the ":end" line, so every "goto end" jumps over the padding and only the
    // help branch runs through it.
    text.insert(text.size() - std::strlen(":end\r\n"), pad);
    return Bytes(text.begin(), text.end());
}

} // namespace demo
