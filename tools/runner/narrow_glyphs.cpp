// Code page 437 for a terminal whose locale is not UTF-8 (LANG=C), where
// curses can show no character beyond ASCII: the box and shade characters,
// arrows and a few symbols become letters of the terminal's line-drawing set
// (terminfo's acsc), which curses draws with the terminal's alternate
// character set or, on a terminal without one, as ASCII; everything else
// becomes its nearest ASCII character. The final screen, printed after
// curses has ended, takes the ASCII column.
#include "runner.h"

namespace {

// The acsc letter of each character, ' ' for none: l k m j corners, t u v w
// joints, q x lines, n a crossing, a a shade, 0 a block, ~ a bullet, ` a
// diamond, + , - . arrows, f degree, g plus-minus, y z less and greater or
// equal, { pi, } pound sign. Double lines have no set of their own.
// clang-format off
const char LINE_DRAWING[257] =
    "    `  ~        " // 00
    "+,      -.+,  -." // 10
    "                " // 20
    "                " // 30
    "                " // 40
    "                " // 50
    "                " // 60
    "                " // 70
    "                " // 80
    "            }   " // 90
    "                " // A0
    "aaaxuuukkuxkjjjk" // B0
    "mvwtqnttmlvwtqnv" // C0
    "vwwmmllnnjl00000" // D0
    "   {            " // E0
    " gzy    f~~   ~ "; // F0

// The nearest ASCII character of each.
const char NEAREST_ASCII[257] =
    " oo++++oooo?\?\?\?*" // 00
    "><|!PS-|^v><L-^v" // 10
    " !\"#$%&'()*+,-./" // 20
    "0123456789:;<=>?" // 30
    "@ABCDEFGHIJKLMNO" // 40
    "PQRSTUVWXYZ[\\]^_" // 50
    "`abcdefghijklmno" // 60
    "pqrstuvwxyz{|}~^" // 70
    "CueaaaaceeeiiiAA" // 80
    "EaAooouuyOUcLYPf" // 90
    "aiounNao?--?\?!<>" // A0
    ":%#|++++++|+++++" // B0
    "++++-++++++++=++" // C0
    "+++++++++++#####" // D0
    "aBGpSsutFTOd8fen" // E0
    "=+><()/~o..vn2# "; // F0
// clang-format on

} // namespace

NarrowGlyph narrow_glyph(uint8_t ch) {
    return {LINE_DRAWING[ch] == ' ' ? '\0' : LINE_DRAWING[ch], NEAREST_ASCII[ch]};
}
