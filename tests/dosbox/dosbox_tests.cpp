// Every scenario runs twice, on the simulated PC (the runner) and on DOS
// (SETUP.EXE in a headless DOSBox, keys and screens through KEYHELP.COM),
// and both runs must agree: the screen at every keyboard wait and at the
// end byte for byte, the exit code and the files left on the drives.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/mz_image.h"
#include "scratch.h"
#include "driver/install_state.h"
#include "dosbox_machine.h"
#include "key_binary.h"
#include "key_script.h"
#include "support/archive_builder.h"
#include "support/decoder_cases.h"

namespace fs = std::filesystem;

namespace {

enum class Medium { DIRECTORY, CDROM };

struct ExtraDrive {
    char letter;
    Medium medium;
    int free_mb = 0; // a directory's -freesize (0: none), the same figure on the host
};

// A text the run must show: on dump number screen (-1: the last one, -2 the
// one before it), from the 1-based row and column on.
struct Shown {
    int screen, row, column;
    const char* text;
};

struct Scenario {
    const char* name;
    const char* keys;
    int c_free_mb; // DOSBox's mount -freesize (0: none); the runner gets the same figure
    std::vector<ExtraDrive> drives;
    int exit_code; // -1: either
    std::vector<Shown> shown;
    std::vector<const char*> c_directories = {}; // made on C: before the run
    bool mono = false; // a monochrome adapter: --mono, DOSBox's Hercules card
    int blocks = 2;    // 64 KB blocks DOS can grant: --blocks, KEYHELP holding the rest
    // C: a FAT16 hard-disk image (imgmount) with that many clusters of 512
    // bytes free, the runner the same free figure and budget_bytes as its
    // --disk-budget (0: C: a mounted directory).
    uint32_t image_free_clusters = 0;
    uint32_t budget_bytes = 0;
    // An installer of one file, GAME.DAT, of that many bytes (0: the demo's).
    uint32_t game_bytes = 0;
    // Its settings file (nullptr: the stub's, the demo's).
    const char* settings = nullptr;
    std::vector<const char*> absent = {}; // files neither run may leave
    // GAME.DAT's bytes in place of the pattern of game_bytes bytes.
    std::string (*game_content)() = nullptr;
    // The packed installer changed before both runs (nullptr: as packed).
    std::string (*patch)(std::string setup) = nullptr;
    // A disk set: the directories the script's !insert D DIR put in D: in
    // turn (in DOSBox the disk shim does, behind the link D: is mounted at).
    std::vector<std::string> disks = {};
};

std::string decoder_corners();
std::string name_outside_ascii(std::string setup);
std::string total_of_one(std::string setup);

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

const char ABORTED[] = "Installation Aborted by user.";
const char CANT_CREATE[] = "Can't create this directory!";
const char NOT_READY[] = "Drive is not ready (Drive A)";
const char COMPLETED[] = "Installation Completed. Type ZQ2 to play.";

// The C: image's clusters: 4 sectors.
const uint32_t CLUSTER = 2048;

// Another game's installer: every setting differs from the demo's.
const char MINER_SETTINGS[] = "title = Star Miner Setup 2.0\n"
                              "game = Star Miner\n"
                              "default_path = C:\\MINER\\\n"
                              "launcher = MINER\n"
                              "copyright = (C) 1997 Nobody Games\n"
                              "fatal_text = See MINER.TXT, or call 555-0199.\n"
                              "required_bytes = auto\n"
                              "boot_files = no\n"
                              "trademark = (R)\n"
                              "floppy_label = STARMINER\n"
                              "music = no\n";
// The same game with boot files: its own name, mark and label in them.
const char MINER_BOOT_SETTINGS[] = "title = Star Miner Setup 2.0\n"
                                   "game = Star Miner\n"
                                   "default_path = C:\\MINER\\\n"
                                   "launcher = MINER\n"
                                   "copyright = (C) 1997 Nobody Games\n"
                                   "fatal_text = See MINER.TXT, or call 555-0199.\n"
                                   "required_bytes = auto\n"
                                   "boot_files = yes\n"
                                   "trademark = (R)\n"
                                   "floppy_label = STARMINER\n"
                                   "music = no\n";
// What DOSBox reports free for -freesize 1: 16 clusters of 65,024 bytes.
const uint32_t ONE_MB_FREE = 16 * 65024;

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> table = {
        {"esc_exit", "Esc\n", 20, {}, 1, {{-1, 20, 26, ABORTED}}},
        // 14 MB are 225 clusters of 65,024 bytes: 14,630,400, too little;
        // 15 MB are 241 clusters: 15,670,784, enough.
        {"no_space_14mb",
         "Enter\nEnter\nEsc\n",
         14,
         {},
         1,
         {{1, 20, 23, "Not enough free space on this disk!"}, {-1, 20, 26, ABORTED}}},
        {"enough_space_15mb", "Enter\n", 15, {}, 0, {{-1, 20, 20, COMPLETED}}},
        // Selecting Q: has no effect, and making the directory fails.
        {"no_drive",
         "Ctrl-Y\ntext:QGAMES\nEnter\nEnter\nEsc\n",
         20,
         {},
         1,
         {{8, 20, 27, CANT_CREATE}, {-1, 20, 26, ABORTED}}},
        // A CD-ROM has no free space (MSCDEX and DOSBox report none), so the
        // space test turns the path down before any directory is tried.
        {"cdrom",
         "Ctrl-Y\ntext:EGAMES\nEnter\nEnter\nEsc\n",
         20,
         {{'E', Medium::CDROM}},
         1,
         {{8, 20, 23, "Not enough free space on this disk!"}, {-1, 20, 26, ABORTED}}},
        // DOSBox's own free figure for a mounted directory: 4031 clusters.
        {"demo_install", "Enter\n", 0, {}, 0, {{-1, 20, 20, COMPLETED}}},
        // The path edited with every editing key (tests/scenarios/edit_path.keys)
        // and accepted: the installer then unpacks into C:\GAMES\OSTRIN.
        {"edit_path",
         "Home\nRight\nDel\nIns\nP\nEnd\nLeft\nBackspace\nIns\nRight\nCtrl-Y\nc\n"
         "text:ostrin\\\nHome\nRight\nIns\ntext:games\\\nEnd\nEnter\nEnter\n",
         0,
         {},
         -1,
         {{-1, 4, 32, " C:\\GAMES\\OSTRIN "}}},
        // A directory in the way of CONFIG.QZI: the error box comes while the
        // music still has the timer. With no key left the helper puts the
        // timer back and ends the program, as the runner does, with code 3.
        {"boot_file_blocked_keys_run_out",
         "Enter\n",
         0,
         {},
         3,
         {{-1, 20, 31, "Can't write on disk."}},
         {"GAMES", "GAMES/OSTRIN2", "GAMES/OSTRIN2/CONFIG.QZI"}},
        // Mode 7 stays: the interface goes to B000h, the helper dumps from there.
        {"mono_esc_exit", "Esc\n", 20, {}, 1, {{-1, 20, 26, ABORTED}}, {}, true},
        // No disk in A: (DOSBox never raises critical errors itself; the
        // helper does, from the file calls, as DOS would). Abort: the start
        // drive again and the fatal box, once DOS has left the failing call.
        {"not_ready_abort",
         "!eject A\nCtrl-Y\ntext:AGAMES\nEnter\nA\nEnter\n",
         20,
         {{'A', Medium::DIRECTORY}},
         1,
         {{8, 20, 27, NOT_READY},
          {9, 20, 18, "Installation failed due to hardware problems."},
          {-1, 20, 17, "Read section 'Configuration' in the README.DOC."}}},
        // Retry after the disk is in: the call goes on as if nothing had
        // happened, and finds 1 MB free.
        {"not_ready_retry",
         "!eject A\nCtrl-Y\ntext:AGAMES\nEnter\n!insert A\nR\nEnter\nEsc\n",
         20,
         {{'A', Medium::DIRECTORY, 1}},
         1,
         {{8, 20, 27, NOT_READY},
          {9, 20, 23, "Not enough free space on this disk!"},
          {-1, 20, 26, ABORTED}}},
        // C: write-protected at the directory walk; Retry once it is not.
        {"write_protected_retry",
         "!protect C\nEnter\n!unprotect C\nR\n",
         0,
         {},
         0,
         {{1, 20, 24, "Disk is write protected. (Drive C)"}, {-1, 20, 20, COMPLETED}}},
        // DOS short of memory: one transfer block (read-ahead only), or none
        // (every packed byte one DOS read, every 8 KB block one write).
        {"one_block_install", "Enter\n", 0, {}, 0, {{-1, 20, 20, COMPLETED}}, {}, false, 1},
        {"no_block_install", "Enter\n", 0, {}, 0, {{-1, 20, 20, COMPLETED}}, {}, false, 0},
        {"boot_file_blocked",
         "Enter\nEnter\n",
         0,
         {},
         0,
         {{-1, 20, 20, COMPLETED}},
         {"GAMES", "GAMES/OSTRIN2", "GAMES/OSTRIN2/CONFIG.QZI"}},
        // The disk fills up while GAME.DAT is unpacked, which is removed
        // before the fatal box (no game file that looks whole stays): 7,374 clusters are
        // the fewest that pass the space test (15,101,952 bytes); GAMES and
        // OSTRIN2 take one each, so DOS writes come up short at the cluster
        // boundary 15,097,856 bytes into the file, where the runner's byte
        // budget ends too. (Boot files on a full image are no case for
        // DOSBox 0.74: a write that starts where the disk is full counts a
        // byte it did not write, and its FAT driver then puts the file's
        // directory entry, or with no cluster at all its data, into sectors
        // of other files.)
        {"disk_full",
         "Enter\nEnter\n",
         0,
         {},
         1,
         {{1, 20, 31, "Can't write on disk."},
          {-1, 20, 17, "Read section 'Configuration' in the README.DOC."}},
         {},
         false,
         2,
         7374,
         7372 * CLUSTER,
         REQUIRED_BYTES,
         nullptr,
         {"C:\\GAMES\\OSTRIN2\\GAME.DAT"}},
        // Another game, exactly as large as the free space: its own texts
        // throughout, 100% at the end, no boot files (and no music).
        {"own_game_install",
         "Enter\n",
         1,
         {},
         0,
         {{0, 1, 31, "Star Miner Setup 2.0"},
          {0, 4, 7, "C:\\MINER\\ "},
          {0, 25, 1, "(C) 1997 Nobody Games   "},
          {-1, 3, 27, " Unpacking Star Miner into "},
          {-1, 4, 37, "C:\\MINER "},
          {-1, 5, 36, "100%  Done"},
          {-1, 8, 17, "GAME.DAT          1040384       1040384   100%"},
          {-1, 20, 19, "Installation Completed. Type MINER to play."}},
         {},
         false,
         2,
         0,
         0,
         ONE_MB_FREE,
         MINER_SETTINGS,
         {"C:\\MINER\\CONFIG.QZI", "C:\\MINER\\AUTOEXEC.QZI", "C:\\MINER\\MAKEBOOT.BAT"}},
        // One byte more than is free: the no-space text names the sum.
        {"own_game_no_space",
         "Enter\nEnter\nEsc\n",
         1,
         {},
         1,
         {{1, 20, 23, "Not enough free space on this disk!"},
          {1, 21, 24, "Star Miner requires 1040385 bytes"}},
         {},
         false,
         2,
         0,
         0,
         ONE_MB_FREE + 1,
         MINER_SETTINGS},
        // A record whose total is 1 byte (not made by the packer): the
        // overall figure stops at 100% on both targets.
        {"total_short_of_the_files",
         "Enter\n",
         2,
         {},
         0,
         {{-1, 5, 36, "100%  Done"}},
         {},
         false,
         2,
         0,
         0,
         3000,
         MINER_SETTINGS,
         {},
         nullptr,
         total_of_one},
        // Another game's boot files (the harness compares them on both
        // targets) and its own closing text after a fatal box.
        {"own_game_boot_files",
         "Enter\n",
         2,
         {},
         0,
         {{-1, 20, 19, "Installation Completed. Type MINER to play."}},
         {},
         false,
         2,
         0,
         0,
         3000,
         MINER_BOOT_SETTINGS},
        {"own_game_fatal",
         "!eject A\nCtrl-Y\ntext:AMINER\nEnter\nA\nEnter\n",
         20,
         {{'A', Medium::DIRECTORY}},
         1,
         {{8, 20, 27, NOT_READY}, {-1, 20, 25, "See MINER.TXT, or call 555-0199."}},
         {},
         false,
         2,
         0,
         0,
         3000,
         MINER_SETTINGS},
        // A game whose packed stream takes the decoder through its corners,
        // with the read-ahead block and without one (every packed byte the
        // assembly loop's slow way).
        {"decoder_corners",
         "Enter\n",
         0,
         {},
         0,
         {{-1, 20, 20, COMPLETED}},
         {},
         false,
         2,
         0,
         0,
         0,
         nullptr,
         {},
         decoder_corners},
        // An entry whose name holds a byte outside ASCII (E5h, which DOS
        // itself takes in a name): the installer refuses it on both targets
        // alike, as the packer does.
        {"name_outside_ascii",
         "Enter\nEnter\n",
         20,
         {},
         0,
         {{1, 20, 28, "I can't create this file."}, {-1, 8, 49, "Not Extracted."}},
         {},
         false,
         2,
         0,
         0,
         100,
         nullptr,
         {},
         nullptr,
         name_outside_ascii},
        {"decoder_corners_no_block",
         "Enter\n",
         0,
         {},
         0,
         {{-1, 20, 20, COMPLETED}},
         {},
         false,
         0,
         0,
         0,
         0,
         nullptr,
         {},
         decoder_corners},
    };
    return table;
}

struct Outcome {
    int exit_code = -1;
    std::vector<std::string> screens;
    std::vector<std::string> cursors;         // NNNN.CUR beside each screen
    std::map<std::string, std::string> files; // "C:\DIR\NAME" -> contents
    std::string log;
};

std::string upper(std::string text) {
    for (char& ch : text) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return text;
}

void collect_files(char letter, const fs::path& root, Outcome& run) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string name =
            std::string(1, letter) + ":\\" + upper(fs::relative(entry.path(), root).string());
        for (char& ch : name) {
            ch = ch == '/' ? '\\' : ch;
        }
        run.files[name] = entry.is_directory() ? "<dir>" : read_file(entry.path());
    }
}

// Dumps in number order, whatever case the file names came out in, each
// with the cursor file of the same number.
void collect_screens(const fs::path& directory, Outcome& run) {
    for (const dosbox::Dump& dump : dosbox::dumps(directory.string())) {
        run.screens.push_back(dump.page);
        run.cursors.push_back(dump.cursor);
    }
}

// "shape 0607h, row 4, column 24" from the two words of a cursor file.
std::string cursor_text(const std::string& cursor) {
    if (cursor.size() != 4) {
        return "no cursor file";
    }
    auto byte = [&cursor](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(cursor[at]));
    };
    char text[48];
    std::snprintf(text, sizeof text, "shape %04Xh, row %u, column %u", byte(1) << 8 | byte(0),
                  byte(3) + 1, byte(2) + 1);
    return text;
}

// The DOS side's free figure: whole clusters of 127 sectors of 512 bytes;
// without -freesize DOSBox reports 4031 of them.
uint32_t dosbox_free_bytes(int megabytes) {
    if (megabytes == 0) {
        return 4031u * 512 * 127;
    }
    uint32_t clusters = static_cast<uint32_t>(megabytes) * 1024 * 1024 / (512 * 127);
    return clusters * 512 * 127;
}

// The partition of the C: image: 32 cylinders of 16 heads and 63 sectors,
// the first track left to the partition table; formatted with clusters of
// four sectors it holds 8,023 of them.
const uint32_t IMAGE_CYLINDERS = 32, IMAGE_HEADS = 16, IMAGE_SECTORS = 63;
const uint32_t IMAGE_TOTAL = IMAGE_CYLINDERS * IMAGE_HEADS * IMAGE_SECTORS;
const uint32_t IMAGE_CLUSTERS = 8023;
const std::string IMAGE_OFFSET = std::to_string(IMAGE_SECTORS * 512);

// The settings record's total_bytes set to 1.
std::string total_of_one(std::string setup) {
    size_t record = setup.find("ZQSETUP\x1A");
    if (record != std::string::npos) {
        setup.replace(record + offsetof(InstallerSettings, total_bytes), 4,
                      std::string("\x01\x00\x00\x00", 4));
    }
    return setup;
}

// SETUP.EXE for both runs: this build's STUB.EXE with the demo installer's
// archive behind it (the end marker alone while there is no demo).
std::string setup_exe() {
    std::string stub = read_file(OSTRIN_STUB);
    std::string archive(1, '\0');
    std::string demo = read_file(OSTRIN_DEMO_SETUP);
    if (demo.size() >= 32) {
        uint32_t image = mz_image_end(reinterpret_cast<const uint8_t*>(demo.data()));
        if (image <= demo.size()) {
            archive = demo.substr(image);
        }
    }
    return stub + archive;
}

// A repeating pattern the packer cannot pack to nothing, different in every
// 4 KB so a misplaced block shows.
std::string game_data(uint32_t bytes) {
    std::string data(bytes, '\0');
    for (uint32_t at = 0; at < bytes; ++at) {
        data[at] = static_cast<char>(at * 7 + (at >> 8) * 13 + (at >> 12));
    }
    return data;
}

// Bytes whose packing takes the decoder through its corners (the assembly
// loop of the DOS build as well as the host's C++ loop): runs of one byte
// (distance 1, length 256, across the 8192-byte requests), a stretch of
// noise repeated exactly 8192 bytes later (the longest distance), repeats at
// distances 2 and 3 (closer than a double word), a skewed alphabet that
// still holds every byte value (codes longer than the 12-bit lookup), and a
// short last request.
std::string decoder_corners() {
    std::string data(20000, 'A');
    std::string noise(8192, '\0');
    uint32_t seed = 12345;
    for (char& ch : noise) {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>(seed >> 16);
    }
    data += noise + noise;
    for (int i = 0; i < 3000; ++i) {
        data += "ab";
    }
    for (int i = 0; i < 3000; ++i) {
        data += "xyz";
    }
    for (int i = 0; i < 40000; ++i) {
        data += i % 150 == 0 ? static_cast<char>(i / 150) : (i % 7 == 0 ? 't' : 'e');
    }
    data += noise.substr(0, 1234);
    return data;
}

// GAME.DAT's entry renamed to "\xE5AME.DAT" (the same length), its header
// sum mended.
std::string name_outside_ascii(std::string setup) {
    const std::string named = std::string("\x08") + "GAME.DAT";
    size_t at = setup.rfind(named);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) {
        return setup;
    }
    size_t header = at - 19; // the length byte stands 19 bytes into the header
    setup[at + 1] = '\xE5';
    setup[header + 1] = static_cast<char>(setup[header + 1] + (0xE5 - 'G'));
    return setup;
}

int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A one-file installer packed by this build's packer behind STUB.EXE, with
// the settings file when there is one.
std::string game_setup(const fs::path& root, const std::string& content, const char* settings) {
    fs::path game = root / "game", exe = root / "GAME.EXE";
    fs::create_directories(game);
    write_file(game / "GAME.DAT", content);
    std::string command = std::string(OSTRIN_PACK) + " build -o " + exe.string() + " --stub " +
                          OSTRIN_STUB + " " + game.string();
    if (settings != nullptr) {
        write_file(root / "settings.txt", settings);
        command += " --settings " + (root / "settings.txt").string();
    }
    command += " >" + (root / "pack.log").string() + " 2>&1";
    EXPECT_EQ(shell(command), 0) << read_file(root / "pack.log");
    return read_file(exe);
}

// What fills the image but for the clusters the scenario leaves free.
std::string filler(const Scenario& scenario) {
    return std::string((IMAGE_CLUSTERS - scenario.image_free_clusters) * CLUSTER, 'F');
}

// The C: image: a partition table with one FAT16 partition from the
// second track on, formatted as FAT16 with FILL.BIN on it.
void make_image(const Scenario& scenario, const fs::path& root, const fs::path& image) {
    std::string disk(IMAGE_TOTAL * 512, '\0');
    auto put32 = [&disk](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            disk[at + i] = static_cast<char>(value >> (8 * i));
        }
    };
    const size_t entry = 446;
    disk[entry] = '\x80';
    disk[entry + 1] = 1; // start: head 1, sector 1, cylinder 0
    disk[entry + 2] = 1;
    disk[entry + 4] = 4; // FAT16, under 32 MB
    disk[entry + 5] = static_cast<char>(IMAGE_HEADS - 1);
    disk[entry + 6] = static_cast<char>(IMAGE_SECTORS | ((IMAGE_CYLINDERS - 1) >> 8) << 6);
    disk[entry + 7] = static_cast<char>(IMAGE_CYLINDERS - 1);
    put32(entry + 8, IMAGE_SECTORS);
    put32(entry + 12, IMAGE_TOTAL - IMAGE_SECTORS);
    disk[510] = '\x55';
    disk[511] = '\xAA';
    write_file(image, disk);
    write_file(root / "FILL.BIN", filler(scenario));
    std::string log = " >>" + (root / "image.log").string() + " 2>&1";
    std::string command = std::string(OSTRIN_MKFS_FAT) + " -F 16 -s " +
                          std::to_string(CLUSTER / 512) + " -h " + std::to_string(IMAGE_SECTORS) +
                          " --offset " + std::to_string(IMAGE_SECTORS) + " " + image.string() +
                          " " + std::to_string((IMAGE_TOTAL - IMAGE_SECTORS) / 2) + log + " && " +
                          OSTRIN_MCOPY + " -i " + image.string() + "@@" + IMAGE_OFFSET + " " +
                          (root / "FILL.BIN").string() + " ::FILL.BIN" + log;
    EXPECT_EQ(shell(command), 0) << read_file(root / "image.log");
}

// The image's files, copied out by mtools, as the drive's files.
void collect_image_files(const fs::path& image, const fs::path& c, const fs::path& root,
                         Outcome& run) {
    std::string command = std::string(OSTRIN_MCOPY) + " -s -n -i " + image.string() + "@@" +
                          IMAGE_OFFSET + " '::*' " + c.string() + "/ >>" +
                          (root / "image.log").string() + " 2>&1";
    EXPECT_EQ(shell(command), 0) << read_file(root / "image.log");
    collect_files('C', c, run);
}

Outcome run_host(const Scenario& scenario, const fs::path& root, const std::string& setup) {
    fs::path d = root / "host_d", c = root / "host_c", screens = root / "host_screens";
    fs::create_directories(d);
    fs::create_directories(c);
    for (const char* directory : scenario.c_directories) {
        fs::create_directories(c / directory);
    }
    write_file(d / "SETUP.EXE", setup);
    write_file(root / "keys.txt", scenario.keys);
    std::string command = std::string(OSTRIN_RUNNER) + " --keys " + (root / "keys.txt").string() +
                          " --screens " + screens.string() + " --drive C=" + c.string() +
                          " --free C=";
    if (scenario.image_free_clusters != 0) {
        write_file(c / "FILL.BIN", filler(scenario));
        command += std::to_string(scenario.image_free_clusters * CLUSTER) +
                   " --disk-budget C=" + std::to_string(scenario.budget_bytes);
    } else {
        command += std::to_string(dosbox_free_bytes(scenario.c_free_mb));
    }
    for (const ExtraDrive& drive : scenario.drives) {
        fs::path dir = root / (std::string("host_") + drive.letter);
        fs::create_directories(dir);
        command +=
            std::string(" --free ") + drive.letter + "=" +
            std::to_string(drive.medium == Medium::CDROM ? 0 : dosbox_free_bytes(drive.free_mb));
        if (drive.medium == Medium::CDROM) {
            fs::permissions(
                dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        }
        command += std::string(" --drive ") + drive.letter + "=" + dir.string();
    }
    if (scenario.mono) {
        command += " --mono";
    }
    if (scenario.blocks != 2) {
        command += " --blocks " + std::to_string(scenario.blocks);
    }
    command += " " + (d / "SETUP.EXE").string() + " >" + (root / "host.log").string() + " 2>&1";
    Outcome run;
    run.exit_code = shell(command);
    run.log = read_file(root / "host.log");
    collect_screens(screens, run);
    collect_files('C', c, run);
    return run;
}

// The free memory in which DOS can load the program and grant it that many
// 64 KB blocks and no more: its PSP, image and extra paragraphs from the MZ
// header, room for its environment, the blocks with their control
// paragraphs, and a margin well short of another block.
uint32_t paragraphs_to_leave(const std::string& exe, int blocks) {
    auto word = [&exe](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(exe[at]) |
                                     static_cast<uint8_t>(exe[at + 1]) << 8);
    };
    uint32_t header = word(8), extra = word(10);
    uint32_t file = mz_image_end(reinterpret_cast<const uint8_t*>(exe.data()));
    uint32_t program = 16 + (file - header * 16 + 15) / 16 + extra;
    return program + 32 + static_cast<uint32_t>(blocks) * 4097 + 1024;
}

// Runs D:\PROGRAM (contents as given) with the scenario's keys and drives;
// then, given a command, types it where the program left DOS, with a
// second helper dumping the screens into Y:\THEN\ (the first one stops at
// the program's exit).
Outcome run_dosbox(const Scenario& scenario, const fs::path& root, const std::string& setup,
                   const std::string& program = "SETUP.EXE", const char* then = nullptr) {
    fs::path d = root / "dos_d", c = root / "dos_c", y = root / "dos_y";
    fs::create_directories(d);
    fs::create_directories(c);
    fs::create_directories(y);
    for (const char* directory : scenario.c_directories) {
        fs::create_directories(c / directory);
    }
    write_file(d / program, setup);
    fs::copy_file(OSTRIN_KEYHELP, y / "KEYHELP.COM");
    std::vector<uint8_t> keys;
    std::string error;
    Outcome run;
    if (!compile_key_script(scenario.keys, keys, error)) {
        ADD_FAILURE() << scenario.name << ": " << error;
        return run;
    }
    write_file(y / "KEYS.BIN", std::string(keys.begin(), keys.end()));

    dosbox::Machine machine;
    machine.mono = scenario.mono;
    fs::path image = root / "c.img";
    std::string c_free =
        scenario.c_free_mb != 0 ? " -freesize " + std::to_string(scenario.c_free_mb) : "";
    if (scenario.image_free_clusters != 0) {
        make_image(scenario, root, image);
        machine.mounts.push_back({'C', image.string(),
                                  "-t hdd -fs fat -size 512," + std::to_string(IMAGE_SECTORS) +
                                      "," + std::to_string(IMAGE_HEADS) + "," +
                                      std::to_string(IMAGE_CYLINDERS) + c_free,
                                  true});
    } else {
        machine.mounts.push_back({'C', c.string(), c_free.empty() ? "" : c_free.substr(1)});
    }
    // A disk set's D: is a link that the disk shim points at the next disk.
    fs::path d_mount = d;
    if (!scenario.disks.empty()) {
        d_mount = root / "dos_d_disk";
        fs::create_directory_symlink(d, d_mount);
        std::string disks;
        for (const std::string& disk : scenario.disks) {
            disks += (disks.empty() ? "" : ":") + disk;
        }
        machine.environment = {std::string("LD_PRELOAD=") + OSTRIN_DISK_SWAP_SHIM,
                               "OSTRIN_DISK_LINK=" + d_mount.string(),
                               "OSTRIN_DISK_REQUEST=" + (y / "SWAP.REQ").string(),
                               "OSTRIN_DISKS=" + disks};
    }
    machine.mounts.push_back({'D', d_mount.string(), ""});
    for (const ExtraDrive& drive : scenario.drives) {
        fs::path dir = root / (std::string("dos_") + drive.letter);
        fs::create_directories(dir);
        machine.mounts.push_back({drive.letter, dir.string(),
                                  drive.medium == Medium::CDROM ? "-t cdrom"
                                  : drive.free_mb != 0
                                      ? "-freesize " + std::to_string(drive.free_mb)
                                      : ""});
    }
    machine.helper_dir = y.string();
    if (scenario.blocks != 2) {
        machine.hold_paragraphs = paragraphs_to_leave(setup, scenario.blocks);
    }
    machine.program = program;
    if (then != nullptr) {
        fs::create_directories(y / "THEN");
        write_file(y / "THEN" / "KEYS.BIN", "");
        machine.then = then;
    }
    int status = dosbox::run(machine, root.string(), 300);
    run.log = read_file(root / "dosbox.log");
    if (status != 0) {
        ADD_FAILURE() << scenario.name << ": dosbox ended with " << status << "\n" << run.log;
    }
    run.exit_code = dosbox::exit_level(y.string());
    collect_screens(y, run);
    if (scenario.image_free_clusters != 0) {
        collect_image_files(image, c, root, run);
    } else {
        collect_files('C', c, run);
    }
    return run;
}

std::string row_text(const std::string& screen, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        unsigned char ch = static_cast<unsigned char>(screen[row * 160 + column * 2]);
        text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '.';
    }
    return text;
}

// The two runs agree in everything the user and the disk can tell apart.
void expect_same_run(const Outcome& host, const Outcome& dos) {
    EXPECT_EQ(host.exit_code, dos.exit_code) << "exit code differs";
    EXPECT_EQ(host.screens.size(), dos.screens.size()) << "number of screens differs";
    for (size_t i = 0; i < host.screens.size() && i < dos.screens.size(); ++i) {
        EXPECT_EQ(cursor_text(host.cursors[i]), cursor_text(dos.cursors[i]))
            << "cursor at screen " << i << " differs";
        const std::string& a = host.screens[i];
        const std::string& b = dos.screens[i];
        if (a == b) {
            continue;
        }
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) {
            ++at;
        }
        int row = static_cast<int>(at / 160);
        ADD_FAILURE() << "screen " << i << " differs at row " << row + 1 << " column "
                      << (at % 160) / 2 + 1 << (at % 2 ? " (attribute)" : "")
                      << "\n  host: " << row_text(a, row) << "\n  dos:  " << row_text(b, row);
    }
    for (const auto& [name, contents] : host.files) {
        auto found = dos.files.find(name);
        if (found == dos.files.end()) {
            ADD_FAILURE() << "file " << name << " only on the host";
        } else if (found->second != contents) {
            ADD_FAILURE() << "file " << name << " differs";
        }
    }
    for (const auto& [name, contents] : dos.files) {
        if (host.files.count(name) == 0) {
            ADD_FAILURE() << "file " << name << " only on DOS";
        }
    }
}

void expect_scenario_result(const Scenario& scenario, const Outcome& run) {
    if (scenario.exit_code >= 0) {
        EXPECT_EQ(run.exit_code, scenario.exit_code) << "exit code not as expected";
    }
    for (const Shown& shown : scenario.shown) {
        // From the end when negative: -1 the last one.
        size_t screen = shown.screen < 0 ? run.screens.size() + static_cast<size_t>(shown.screen)
                                         : static_cast<size_t>(shown.screen);
        if (screen >= run.screens.size()) {
            ADD_FAILURE() << "no screen " << shown.screen;
            continue;
        }
        std::string row = row_text(run.screens[screen], shown.row - 1);
        EXPECT_EQ(row.substr(static_cast<size_t>(shown.column - 1), strlen(shown.text)), shown.text)
            << "screen " << screen << ", row " << shown.row << ": " << row;
    }
    for (const char* name : scenario.absent) {
        EXPECT_EQ(run.files.count(name), 0u) << name << " was written";
    }
}

// The scenario's run on the simulated PC and in DOSBox: the host's as the
// scenario expects, and the two the same.
void install_on_both(const Scenario& scenario, const fs::path& root, const std::string& setup) {
    Outcome host = run_host(scenario, root, setup);
    Outcome dos = run_dosbox(scenario, root, setup);
    ASSERT_FALSE(host.screens.empty()) << host.log;
    ASSERT_FALSE(dos.screens.empty()) << dos.log;
    expect_scenario_result(scenario, host);
    expect_same_run(host, dos);
}

class DosboxScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(DosboxScenario, HostAndDosAgree) {
    const Scenario& scenario = GetParam();
    TempDir root("ostrin-dosbox");
    std::string setup =
        scenario.game_content != nullptr
            ? game_setup(root.path(), scenario.game_content(), scenario.settings)
        : scenario.game_bytes != 0
            ? game_setup(root.path(), game_data(scenario.game_bytes), scenario.settings)
            : setup_exe();
    if (scenario.patch != nullptr) {
        setup = scenario.patch(setup);
    }
    install_on_both(scenario, root.path(), setup);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DosboxScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// Install paths typed at the prompt that DOS refuses, cuts or limits, for a
// game of subdirectories: the same table as tests/freedos (typed_path_*).
// The simulated DOS answers as the FreeDOS kernel does; where DOSBox 0.74
// answers otherwise (it makes A*B, A?B and CON directories, and directories
// past 66 characters) the row says what DOSBox does instead, and the host
// run alone is held to the table.
struct TypedPath {
    const char* name;
    const char* path;
    const char* answers; // the keys after Enter at the prompt
    int exit_code;
    std::vector<Shown> shown;
    const char* dosbox_instead = nullptr; // nullptr: DOSBox agrees
    int dosbox_exit_code = -1;
};

void PrintTo(const TypedPath& row, std::ostream* out) {
    *out << row.name;
}

const char REFUSED[] = "Enter\nEsc\n";
const std::vector<Shown> REFUSED_SHOWN = {{-3, 20, 27, CANT_CREATE}, {-1, 20, 26, ABORTED}};

const TypedPath TYPED_PATHS[] = {
    {"star", "C:\\A*B\\", REFUSED, 1, REFUSED_SHOWN, "makes A*B and installs there", 0},
    {"question_mark", "C:\\A?B\\", REFUSED, 1, REFUSED_SHOWN, "makes A?B and installs there", 0},
    {"quote", "C:\\A\"B\\", REFUSED, 1, REFUSED_SHOWN},
    {"device", "C:\\CON\\", REFUSED, 1, REFUSED_SHOWN, "makes CON and installs there", 0},
    {"long_name", "C:\\GAMES\\VERYLONGNAME\\", "", 0, {{-1, 20, 20, COMPLETED}}},
    {"two_dots", "C:\\A.B.C\\", REFUSED, 1, REFUSED_SHOWN},
    {"long_path",
     "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGG\\",
     "Enter\nEnter\nEnter\nEnter\n",
     0,
     {{-1, 20, 16, "Some files are missing. Press a key to setup ZQ2."}},
     "makes SUBDIR and SUB\\DEEPER past 66 characters and installs everything",
     0},
    {"unmapped_drive", "M:\\GAMES\\", REFUSED, 1, REFUSED_SHOWN},
};

// GAME.DAT and SUB (64 characters with the drive) fit below the 60
// characters of the long path; SUBDIR (67) and SUB\DEEPER (71) do not.
std::string typed_path_game(const fs::path& root) {
    const std::pair<const char*, uint32_t> files[] = {
        {"GAME.DAT", 3000}, {"SUB/A.DAT", 2000}, {"SUBDIR/B.DAT", 1000}, {"SUB/DEEPER/C.DAT", 500}};
    fs::path game = root / "game", exe = root / "GAME.EXE";
    for (const auto& [name, size] : files) {
        fs::create_directories((game / name).parent_path());
        write_file(game / name, game_data(size));
    }
    std::string command = std::string(OSTRIN_PACK) + " build -o " + exe.string() + " --stub " +
                          OSTRIN_STUB + " " + game.string() + " >" + (root / "pack.log").string() +
                          " 2>&1";
    EXPECT_EQ(shell(command), 0) << read_file(root / "pack.log");
    return read_file(exe);
}

class TypedPathRun : public ::testing::TestWithParam<TypedPath> {};

TEST_P(TypedPathRun, AnswersAsTheFreeDosKernel) {
    const TypedPath& row = GetParam();
    std::string path = row.path;
    std::string keys =
        "Ctrl-Y\ntext:" + path.substr(0, 1) + path.substr(3) + "\nEnter\n" + row.answers;
    Scenario scenario{row.name, keys.c_str(), 0, {}, row.exit_code, row.shown};
    TempDir root("ostrin-dosbox");
    std::string setup = typed_path_game(root.path());
    Outcome host = run_host(scenario, root.path(), setup);
    Outcome dos = run_dosbox(scenario, root.path(), setup);
    ASSERT_FALSE(host.screens.empty()) << host.log;
    ASSERT_FALSE(dos.screens.empty()) << dos.log;
    expect_scenario_result(scenario, host);
    if (row.dosbox_instead == nullptr) {
        expect_same_run(host, dos);
    } else {
        EXPECT_EQ(dos.exit_code, row.dosbox_exit_code) << "DOSBox no longer " << row.dosbox_instead;
        EXPECT_NE(dos.files, host.files) << "DOSBox no longer " << row.dosbox_instead;
    }
}

INSTANTIATE_TEST_SUITE_P(TypedPaths, TypedPathRun, ::testing::ValuesIn(TYPED_PATHS),
                         [](const ::testing::TestParamInfo<TypedPath>& info) {
                             return std::string(info.param.name);
                         });

// Entries named like a loaded driver's device (EMM386's EMMXXXX0, which
// DOSBox's EMS provides), whatever the extension or directory: DOS opens the
// device for them, the installer sees that and counts the file missing
// ("Not Extracted", a box each) with nothing sent to the device, where it
// used to end in "Can't write on disk.". The packer refuses such names, so
// the archive is made by hand.
TEST(DosboxDevices, ANameDosOpensAsADeviceIsNotExtracted) {
    using archive_builder::Bytes;
    std::string setup = read_file(OSTRIN_STUB);
    for (const char* name :
         {"GAME.DAT", "EMMXXXX0", "EMMXXXX0.DAT", "SUB\\A.DAT", "SUB\\EMMXXXX0"}) {
        std::string text = std::string("the file ") + name + "\r\n";
        Bytes entry = archive_builder::entry_bytes({name, Bytes(text.begin(), text.end()), '0'});
        setup.append(entry.begin(), entry.end());
    }
    setup += '\0';
    Scenario scenario{"devices",
                      "Enter\nEnter\nEnter\nEnter\n",
                      0,
                      {},
                      0,
                      {{-2, 20, 28, "I can't create this file."},
                       {-1, 9, 49, "Not Extracted."},
                       {-1, 10, 49, "Not Extracted."},
                       {-1, 12, 49, "Not Extracted."},
                       {-1, 20, 16, "Some files are missing. Press a key to setup ZQ2."}}};
    TempDir root("ostrin-dosbox");
    Outcome host = run_host(scenario, root.path(), setup);
    Outcome dos = run_dosbox(scenario, root.path(), setup);
    ASSERT_FALSE(host.screens.empty()) << host.log;
    expect_scenario_result(scenario, host);
    expect_same_run(host, dos);
    EXPECT_EQ(host.files.count("C:\\GAMES\\OSTRIN2\\SUB\\A.DAT"), 1u);
}

// The demo as a set of two 1.44 MB disks: D: gets disk 2 where the script
// says (!insert D DIR; in DOSBox through the disk shim). "@" in the keys
// stands for the set's directory.
TEST(DosboxDiskSet, HostAndDosAgree) {
    struct Case {
        const char* name;
        const char* keys;
        int exit_code;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {"install",
         "Enter\n!insert D @/DISK2\nSpace\n",
         0,
         {{1, 20, 26, "Please insert Ostrin 2 disk 2"}, {-1, 20, 20, COMPLETED}}},
        {"wrong_disk",
         "Enter\nSpace\n!insert D @/DISK2\nEnter\n",
         0,
         {{2, 20, 25, "This is not the disk asked for."}, {-1, 20, 20, COMPLETED}}},
        {"abort",
         "Enter\nEsc\n",
         1,
         {{1, 20, 26, "Please insert Ostrin 2 disk 2"}, {-1, 20, 26, ABORTED}}},
    };
    fs::path demo = fs::path(OSTRIN_DEMO_SETUP).parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("ostrin-dosbox");
        fs::path set = root.path() / "set";
        std::string command = std::string(OSTRIN_PACK) + " build --disks=1440 -o " + set.string() +
                              " --stub " + OSTRIN_STUB + " --list " +
                              (demo / "ORDER.TXT").string() + " " + (demo / "game").string() +
                              " >" + (root.path() / "pack.log").string() + " 2>&1";
        ASSERT_EQ(shell(command), 0) << read_file(root.path() / "pack.log");
        std::string keys;
        for (const char* at = c.keys; *at != 0; ++at) {
            keys += *at == '@' ? set.string() : std::string(1, *at);
        }
        Scenario scenario{};
        scenario.name = c.name;
        scenario.keys = keys.c_str();
        scenario.exit_code = c.exit_code;
        scenario.shown = c.shown;
        std::vector<keyscript::Item> items;
        std::string error;
        ASSERT_TRUE(keyscript::parse(keys, items, error)) << error;
        for (const keyscript::Item& item : items) {
            if (item.kind == keyscript::ItemKind::INSERT && !item.directory.empty()) {
                scenario.disks.push_back(item.directory);
            }
        }
        std::string setup = read_file(set / "DISK1" / "SETUP.EXE");
        install_on_both(scenario, root.path(), setup);
    }
}

// The comparison has to be able to fail: a DOS run that differs from the
// host's in one screen cell, in the cursor, in its exit code or in a file is
// reported.
TEST(DosboxHarness, WrongExpectationsFail) {
    const Scenario& scenario = scenarios().front();
    TempDir root("ostrin-dosbox");
    std::string setup = setup_exe();
    Outcome host = run_host(scenario, root.path(), setup);
    Outcome dos = run_dosbox(scenario, root.path(), setup);
    ASSERT_EQ(dos.screens.size(), 2u);

    static Outcome wrong;
    static Outcome expected;
    expected = host;
    wrong = dos;
    wrong.screens[1][20 * 160 + 27 * 2] ^= 1;
    EXPECT_NONFATAL_FAILURE(expect_same_run(expected, wrong),
                            "screen 1 differs at row 21 column 28");
    wrong = dos;
    ASSERT_EQ(wrong.cursors[0].size(), 4u) << "KEYHELP wrote no cursor file";
    wrong.cursors[0][1] ^= 0x20; // the hiding bit of the start line
    EXPECT_NONFATAL_FAILURE(expect_same_run(expected, wrong), "cursor at screen 0 differs");
    wrong = dos;
    wrong.exit_code = 0;
    EXPECT_NONFATAL_FAILURE(expect_same_run(expected, wrong), "exit code differs");
    wrong = dos;
    wrong.files["C:\\STRAY.TXT"] = "x";
    EXPECT_NONFATAL_FAILURE(expect_same_run(expected, wrong), "only on DOS");

    Scenario lying = scenario;
    lying.exit_code = 0;
    EXPECT_NONFATAL_FAILURE(expect_scenario_result(lying, dos), "exit code not as expected");
}

// "Type ZQ2 to play.": ZQ2 typed where the finished install leaves DOS
// starts the demo's launcher, whose game program says what it is and
// returns to DOS.
TEST(DosboxHarness, DemoLauncherRunsAfterTheInstall) {
    Scenario scenario{"demo_launcher", "Enter\n", 0, {}, 0, {}};
    TempDir root("ostrin-dosbox");
    Outcome dos = run_dosbox(scenario, root.path(), setup_exe(), "SETUP.EXE", "ZQ2");
    std::string screen = read_file(root.path() / "dos_y" / "THEN" / "0000.BIN");
    ASSERT_EQ(screen.size(), 4000u) << "the game program did not end\n" << dos.log;
    EXPECT_EQ(row_text(screen, 1).substr(0, 51),
              "Ostrin 2 - the demo game of the Ostrin 2 installer.");
    EXPECT_EQ(row_text(screen, 4).substr(0, 12), "Back to DOS.");
    EXPECT_EQ(dos.exit_code, 0);
}

// A damaged settings record: DOS shows the short text at the prompt's
// cursor and gets exit code 2, with nothing drawn and nothing on C:.
TEST(DosboxHarness, DamagedSettingsRecordEndsAtOnce) {
    const std::string signature = "ZQSETUP\x1A";
    struct Case {
        const char* what;
        size_t at;    // from the record's start
        size_t count; // bytes set to fill
        char fill;
    } const cases[] = {
        {"signature", 0, 1, 'X'},
        {"version", SETTINGS_SIGNATURE_BYTES, 1, 9},
        {"default path", offsetof(InstallerSettings, default_path), SETTINGS_PATH_MAX + 1, 'P'},
        {"title", offsetof(InstallerSettings, title), SETTINGS_TITLE_MAX + 1, 'T'},
    };
    for (const Case& k : cases) {
        std::string setup = setup_exe();
        size_t record = setup.find(signature);
        ASSERT_NE(record, std::string::npos);
        setup.replace(record + k.at, k.count, k.count, k.fill);
        Scenario scenario{"damaged_record", "Enter\n", 0, {}, 2, {}};
        TempDir root("ostrin-dosbox");
        Outcome dos = run_dosbox(scenario, root.path(), setup);
        EXPECT_EQ(dos.exit_code, 2) << k.what << "\n" << dos.log;
        ASSERT_FALSE(dos.screens.empty()) << k.what;
        const std::string& last = dos.screens.back();
        bool shown = false;
        for (int row = 0; row < 25; ++row) {
            shown =
                shown || row_text(last, row).rfind("The installer's settings are damaged.", 0) == 0;
        }
        EXPECT_TRUE(shown) << k.what;
        // The installer's title row is yellow on blue.
        EXPECT_NE(static_cast<uint8_t>(last[79 * 2 + 1]), 0x1E) << k.what << ": the title row";
        EXPECT_TRUE(dos.files.empty()) << k.what;
    }
}

// The platform's own checks (CHECK.EXE): every line of its report is "ok",
// and it got as far as the end.
TEST(DosboxHarness, PlatformChecks) {
    Scenario scenario{"platform_check", "", 15, {}, 0, {}};
    TempDir root("ostrin-dosbox");
    Outcome dos = run_dosbox(scenario, root.path(), read_file(OSTRIN_CHECK), "CHECK.EXE");
    std::istringstream report(read_file(root.path() / "dos_y" / "CHECK.TXT"));
    std::string line, last;
    while (std::getline(report, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        EXPECT_TRUE(line.rfind("ok ", 0) == 0 || line == "done") << line;
        last = line;
    }
    EXPECT_EQ(last, "done");
    EXPECT_EQ(dos.exit_code, 0);
}

// One case of the decoder's tables as DECHECK.EXE runs it, with what the
// host's tests require of it.
struct DosDecoderCase {
    std::string name;
    std::vector<uint8_t> stream; // the declared packed bytes
    uint32_t length;
    bool fatal;
    bool overran;
    bool out_known; // expected holds the bytes to come out
    std::vector<uint8_t> expected;
    int64_t packed_left; // -1: not compared
};

std::vector<DosDecoderCase> dos_decoder_cases() {
    using namespace decoder_cases;
    std::vector<DosDecoderCase> cases;
    for (const RoundTripCase& c : ROUND_TRIPS) {
        std::vector<uint8_t> data = round_trip_data(c);
        cases.push_back({std::string("round trip ") + c.kind + " " + std::to_string(c.size),
                         lh5::encode(data, c.tokens_per_block), static_cast<uint32_t>(data.size()),
                         false, false, true, data, 0});
    }
    for (const ZeroFillCase& c : ZERO_FILL_CASES) {
        std::vector<uint8_t> declared(
            c.stream.begin(), c.stream.begin() + std::min<size_t>(c.declared, c.stream.size()));
        cases.push_back({std::string("zero fill ") + c.name, declared, c.length, false, c.overran,
                         !c.out.empty(), c.out, -1});
    }
    for (const CornerCase& c : CORNER_CASES) {
        Corner corner = c.make();
        cases.push_back({std::string("corner ") + c.name, corner.stream,
                         static_cast<uint32_t>(corner.expected.size()), false, false, true,
                         corner.expected, -1});
    }
    for (const DamageCase& c : DAMAGE_CASES) {
        BitWriter w;
        c.write(w);
        cases.push_back(
            {std::string("damaged ") + c.name, w.bytes(), 50000, true, false, true, {}, -1});
    }
    return cases;
}

// The decoder's own tables on the DOS build: the real-mode symbol loop and
// CRC-16 face every stream the host's C++ loop faces, with the same
// expectations (tests/support/decoder_cases.h).
TEST(DosboxHarness, DecoderTablesOnDos) {
    std::vector<DosDecoderCase> cases = dos_decoder_cases();
    TempDir root("ostrin-dosbox");
    std::string file;
    auto put32 = [&file](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file += static_cast<char>(value >> (8 * i));
        }
    };
    for (const DosDecoderCase& c : cases) {
        put32(c.length);
        put32(static_cast<uint32_t>(c.stream.size()));
        file.append(c.stream.begin(), c.stream.end());
    }
    fs::create_directories(root.path() / "dos_y");
    write_file(root.path() / "dos_y" / "CASES.BIN", file);
    Scenario scenario{"decoder_tables", "", 15, {}, 0, {}};
    Outcome dos = run_dosbox(scenario, root.path(), read_file(OSTRIN_DECHECK), "DECHECK.EXE");
    EXPECT_EQ(dos.exit_code, 0) << dos.log;
    std::istringstream report(read_file(root.path() / "dos_y" / "RESULT.TXT"));
    std::string line;
    // DOS with room for one more block: no wide tables, the block given
    // back; with room for both, the wide tables.
    std::getline(report, line);
    EXPECT_EQ(line, "memory 1 1 1\r");
    size_t index = 0;
    while (std::getline(report, line) && line.rfind("crc ", 0) != 0 && line.rfind("done", 0) != 0) {
        ASSERT_LT(index, cases.size()) << line;
        const DosDecoderCase& c = cases[index++];
        std::istringstream fields(line);
        int fatal = -1, overran = -1;
        uint32_t produced = 0;
        int64_t packed_left = -1;
        std::string crc, copy_crc;
        std::string byte_crc;
        int copied = -1;
        fields >> fatal >> overran >> produced >> crc >> copy_crc >> packed_left >> byte_crc >>
            copied;
        EXPECT_EQ(fatal, c.fatal ? 1 : 0) << c.name;
        EXPECT_EQ(overran, c.overran ? 1 : 0) << c.name;
        EXPECT_EQ(produced, c.fatal ? 0 : c.length) << c.name;
        EXPECT_EQ(copy_crc, crc) << c.name << ": the CRC taken with the copy";
        EXPECT_EQ(byte_crc, crc) << c.name << ": the CRC from the byte tables";
        EXPECT_EQ(copied, 1) << c.name << ": the copy into the block";
        if (c.out_known && !c.fatal) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "%X", archive_builder::crc16(c.expected));
            EXPECT_EQ(crc, expected) << c.name;
        }
        if (c.packed_left >= 0) {
            EXPECT_EQ(packed_left, c.packed_left) << c.name;
        }
    }
    EXPECT_EQ(index, cases.size()) << "cases run";
    // The CRC's own cases: pattern bytes at an offset, in two calls cut
    // somewhere, from the wide tables, the byte tables and with the copy.
    uint32_t lengths_seen = 0;
    for (; line.rfind("crc ", 0) == 0; std::getline(report, line)) {
        std::istringstream fields(line.substr(4));
        size_t length = 0, source = 0, cut = 0;
        std::string wide, byte, copy;
        int copied = -1;
        fields >> length >> source >> cut >> wide >> byte >> copy >> copied;
        std::vector<uint8_t> bytes;
        for (size_t at = source; at < source + length; ++at) {
            uint32_t x = static_cast<uint32_t>(at) * 2654435761u + 12345u;
            bytes.push_back(static_cast<uint8_t>((x >> 13) ^ (x >> 24)));
        }
        char expected[8];
        std::snprintf(expected, sizeof expected, "%X", archive_builder::crc16(bytes));
        EXPECT_EQ(wide, expected) << line;
        EXPECT_EQ(byte, expected) << line;
        EXPECT_EQ(copy, expected) << line;
        EXPECT_EQ(copied, 1) << line;
        lengths_seen = std::max<uint32_t>(lengths_seen, static_cast<uint32_t>(length));
    }
    EXPECT_EQ(lengths_seen, 200u) << "the CRC's cases up to two wide rounds and more";
    EXPECT_EQ(line, "done\r");
}

} // namespace

namespace {

// KEYS.BIN: the keys little-endian, disk events behind an FFFFh; the timer
// needs no telling on DOS.
TEST(KeyBinary, KeysAsKeyhelpReadsThem) {
    struct Case {
        const char* script;
        bool accepted;
        std::vector<uint8_t> binary;
    };
    const Case cases[] = {
        {"Esc\nEnter  # accept\n", true, {0x1B, 0x01, 0x0D, 0x1C}},
        {"!ticks 50\ntext:Ab\n", true, {0x41, 0x1E, 0x62, 0x30}},
        {"Esc\n!eject A\n!fault C 12\n!fault C off\n!protect B\n",
         true,
         {0x1B, 0x01, 0xFF, 0xFF, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0x02, 0x01, 0x0C,
          0x00, 0xFF, 0xFF, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x03, 0x01, 0x00}},
        {"NoSuchKey\n", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> binary;
        std::string error;
        EXPECT_EQ(compile_key_script(c.script, binary, error), c.accepted) << c.script;
        if (c.accepted) {
            EXPECT_EQ(binary, c.binary) << c.script;
        } else {
            EXPECT_FALSE(error.empty()) << c.script;
        }
    }
}

} // namespace
