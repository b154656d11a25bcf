// ostrin-demo DIR ORDER.TXT: writes the demo game, twelve files of the sizes
// the installer's archive holds (15,101,013 bytes in all), into DIR and the
// order in which they are packed into ORDER.TXT. The content is made up but
// of the kind each file holds, so it packs about as the real files do; it is
// the same on every run.
#include "demo_content.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace demo;

namespace {

const char GAME_STRINGS[] =
    "Not enough memory to run Ostrin 2.\r\n$Sound card not found, music is off.\r\n$"
    "Press any key to continue$Loading sector map...$Saving game...$Game over$"
    "Cannot open data file ZQ2.DAT$Joystick calibration: move the stick to the upper left$"
    "Pilot name:$High scores$Mission complete$Shields low$Fuel low$Enemy ship destroyed$";

// mz_program copies pieces from random offsets and wraps round at the end, so the text may be cut
// anywhere.
const char DRIVER_STRINGS[] = "SB16 AdLib OPL2 port 220h irq 7 dma 1 BLASTER environment driver";

struct DemoFile {
    const char* name;
    size_t size;
};

// The order matters three times: the index picks the content in make_file, enters the seed, and
// gives the line in ORDER.TXT. Moving an entry means changing the cases too.
const DemoFile FILES[] = {
    {"FILE_ID.DIZ", 956},   {"README.DOC", 19901},      {"ORDER.DOC", 3349},
    {"LICENSE.DOC", 3966},  {"HISTORY.DOC", 7439},      {"OSTRIN2.PIF", 995},
    {"OSTRIN2.ICO", 3126},  {"SBSOUND.DRV", 7211},      {"OSTRIN2.EXE", 201930},
    {"WORLD.DAT", 1796340}, {"PICTURES.DAT", 13054330}, {"ZQ2.BAT", 1470},
};

Bytes make_file(int index, size_t size) {
    const TextStyle narrow = {WORD_COUNT / 3, 44};
    const TextStyle wide = {WORD_COUNT, 76};
    const TextStyle plain = {WORD_COUNT / 4, 72};
    // A seed of its own for each file, so that two files made by the same generator differ, yet
    // come out the same on every run.
    uint64_t seed = 0x05712000 + static_cast<uint64_t>(index);
    switch (index) {
    case 0:
        return document(seed, size, narrow, "OSTRIN 2 - the space trading game");
    case 1:
        return document(seed, size, wide, "OSTRIN 2 - README");
    case 2:
        return document(seed, size, plain, "How to order Ostrin 2");
    case 3:
        return document(seed, size, plain, "Licence agreement");
    case 4:
        return document(seed, size, wide, "Version history");
    case 5:
        return pif_file(size);
    case 6:
        // icon_file writes 22 + 40 + 1024 + 1024 = 2110 bytes whatever the size, so the table must
        // not go below that; 3126 leaves 1016 for the mask.
        return icon_file(seed, size);
    case 7:
        // 4 percent tables and 20 percent reused sequences leave 76 percent fresh instructions.
        // The game below has 8 and 76, leaving 16, so its code repeats itself far more.
        return mz_program(seed, size, 4, 20, DRIVER_STRINGS);
    case 8:
        return game_program(seed, size, 8, 76, GAME_STRINGS);
    case 9:
        return game_data(seed, size);
    case 10:
        return pictures(seed, size);
    // Index 11, the batch file, which takes no seed.
    default:
        return batch_file(size);
    }
}

} // namespace

// Makes and writes one file at a time, so that only one is held in memory, and stops with code 1
// at the first that fails.
int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("ostrin-demo %s\n", OSTRIN_VERSION);
        return 0;
    }
    if (argc != 3) {
        // Help that was asked for goes to stdout with code 0; wrong arguments get the same text on
        // stderr with code 2.
        bool help = argc == 2 && !std::strcmp(argv[1], "--help");
        std::fputs("usage: ostrin-demo DIR ORDER.TXT\n"
                   "writes the demo game's files into DIR and their packing order into\n"
                   "ORDER.TXT\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    namespace fs = std::filesystem;
    fs::path dir = argv[1];
    std::error_code error;
    // The overload with an error code does not throw. The code is not looked at: without the
    // directory, the first fopen fails and reports the path.
    fs::create_directories(dir, error);
    std::string order;
    for (int i = 0; i < static_cast<int>(sizeof FILES / sizeof FILES[0]); ++i) {
        Bytes data = make_file(i, FILES[i].size);
        fs::path path = dir / FILES[i].name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // fclose is part of the test because buffered bytes may reach the disk only then.
        if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "ostrin-demo: cannot write %s\n", path.c_str());
            return 1;
        }
        order += std::string(FILES[i].name) + "\n";
    }
    // Written last, so the list is made only once all the files it names are complete.
    fs::path list = argv[2];
    FILE* file = std::fopen(list.c_str(), "wb");
    if (!file || std::fputs(order.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "ostrin-demo: cannot write %s\n", list.c_str());
        return 1;
    }
    return 0;
}
