// The simulated DOS against DOSBox 0.74: the same sequence of path calls
// run by a small DOS program (dos_probe.asm) in DOSBox and by the simulated
// DOS, compared call by call (success, drive, current directory) and by the
// directory trees both leave behind.
#include "dos_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

struct ProbeCase {
    uint8_t function; // int 21h: 39h mkdir, 3Bh chdir, 3Ch create, 0Eh select, 36h free
    const char* argument;
    // DOSBox makes the directory where the FreeDOS kernel, which the
    // simulated DOS follows, refuses it (tests/freedos: typed_path_*).
    bool freedos_refuses = false;
};

// Run in order from an empty C:; each call sees what the earlier ones left.
const ProbeCase probe_cases[] = {
    {0x3B, "C:"},
    {0x39, "C:\\MY GAMES"},
    {0x3B, "C:\\MY GAMES\\"},
    {0x39, "longdirectory"},
    {0x3B, "LongDirectory"},
    {0x3C, "LONGFILENAME.TEXT"},
    {0x3C, "..\\NAME."},
    {0x3B, "..\\..\\..\\.."},
    {0x39, "C:\\A+B"},
    {0x39, "C:\\A*B", true},
    {0x39, "C:\\CON", true},
    {0x39, "C:\\A,B"},
    {0x39, "C:\\A;B"},
    {0x39, "C:\\A=B"},
    {0x39, "C:\\A[B"},
    {0x39, "C:\\A|B"},
    {0x39, "C:\\A\"B"},
    {0x39, "C:\\A\tB"},
    {0x39, "C:\\\x8E"
           "B"},
    {0x39, "C:\\A.B.C"},
    {0x3C, "C:\\A<B"},
    {0x39, "C:\\NEWDIR\\"},
    {0x3C, "C:\\X Y.TXT"},
    {0x3C, " X.TXT"},
    {0x3C, "C:\\.EXT"},
    {0x39, "C:/SLASH"},
    {0x3B, "c:/slash/"},
    {0x39, "C:\\SLASHED/"},
    {0x3B, "C:\\SLASHED"},
    {0x3B, "\\"},
    {0x39, "C:\\MYGAMES"},
    {0x39, "C:\\NOPE\\DEEP"},
    {0x3B, "C:\\NOPE"},
    {0x3B, "C:\\MYGAMES\\LONGDIRE\\LONGFILE.TEX"},
    {0x3C, "C:\\MYGAMES"},
    {0x39, "C:\\ABCDEFGHIJ.KLMNO"},
    {0x3C, "C:\\MYGAMES\\\\LONGDIRE\\LONGFILENAME.TXT2"},
    {0x3B, "C:\\..\\MYGAMES\\.\\LONGDIRE\\.."},
    {0x39, "...\\UP"},
    {0x39, "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHHHH"},
    {0x39, "Q:\\GAMES"},
    {0x0E, "10"}, // Q: does not exist
    {0x0E, "00"}, // A: is always there
    {0x36, "00"},
    {0x0E, "02"},
};

struct Answer {
    bool failed;
    uint16_t ax; // for 0Eh the current drive after the call, 0 = A:
    std::string directory;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.failed ? "failed" : "ok") << " " << answer.ax << " \\"
               << answer.directory;
}

std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).string();
        if (name != "PROBE.COM" && name != "CASES.TXT" && name != "OUT.TXT" &&
            name != "DOSBOX.CONF") {
            names.push_back(name + (entry.is_directory() ? "/" : ""));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DosboxCompare : public DosTest {
  protected:
    // The DOS side: assemble the probe, run it in a headless DOSBox over a
    // directory of its own as C:, and read its answers.
    std::vector<Answer> run_in_dosbox(const std::string& c_drive) {
        std::string source = std::filesystem::path(__FILE__).parent_path() / "dos_probe.asm";
        std::string assemble = "nasm -f bin -o " + c_drive + "/PROBE.COM " + source;
        EXPECT_EQ(std::system(assemble.c_str()), 0) << assemble;
        std::ofstream cases(c_drive + "/CASES.TXT", std::ios::binary);
        for (const ProbeCase& c : probe_cases) {
            char function[3];
            snprintf(function, sizeof function, "%02X", c.function);
            cases << function << ' ' << c.argument << "\r\n";
        }
        cases.close();
        std::ofstream(c_drive + "/DOSBOX.CONF")
            << "[cpu]\ncycles=max\n[mixer]\nnosound=true\n[autoexec]\nmount c " << c_drive
            << "\nc:\nPROBE.COM > OUT.TXT\nexit\n";
        std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox "
                              "-noconsole -conf " +
                              c_drive + "/DOSBOX.CONF >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;

        std::ifstream out(c_drive + "/OUT.TXT", std::ios::binary);
        std::vector<Answer> answers;
        std::string line;
        while (std::getline(out, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::istringstream fields(line);
            Answer answer;
            std::string ax;
            fields >> answer.failed >> ax;
            answer.ax = static_cast<uint16_t>(std::stoul(ax, nullptr, 16));
            std::getline(fields >> std::ws, answer.directory);
            answers.push_back(answer);
        }
        return answers;
    }

    // The same calls on the simulated DOS; AX is compared where the
    // interface gives it (the drive, an invalid drive's FFFFh).
    Answer run_here(const ProbeCase& c) {
        Answer answer{false, 0, ""};
        switch (c.function) {
        case 0x39:
            answer.failed = dos_mkdir(c.argument) != 0;
            break;
        case 0x3B:
            answer.failed = dos_chdir(c.argument) != 0;
            break;
        case 0x3C: {
            int16_t handle = dos_create(c.argument);
            answer.failed = handle < 0;
            dos_close(handle);
            break;
        }
        case 0x0E:
            dos_set_drive(static_cast<uint16_t>(std::stoul(c.argument, nullptr, 16) + 1));
            answer.ax = static_cast<uint16_t>(dos_get_drive() - 1);
            break;
        case 0x36:
            answer.ax = dos_free_bytes() == 0 ? 0xFFFF : 0;
            break;
        }
        std::string here = host::host_path_of(".");
        answer.directory = here.size() > root.size() ? here.substr(root.size() + 1) : "";
        std::replace(answer.directory.begin(), answer.directory.end(), '/', '\\');
        return answer;
    }
};

TEST_F(DosboxCompare, PathCallsAnswerAsInDosbox) {
    make_dir("dosbox");
    std::vector<Answer> dosbox = run_in_dosbox(host("dosbox"));
    ASSERT_EQ(dosbox.size(), std::size(probe_cases));

    make_dir("here");
    const std::string top = root;
    host::map_drive('C', host("here"));
    root = host("here"); // current directories are read relative to it
    for (size_t i = 0; i < std::size(probe_cases); ++i) {
        const ProbeCase& c = probe_cases[i];
        Answer expected = dosbox[i];
        if (c.freedos_refuses) {
            ASSERT_FALSE(expected.failed) << c.argument << ": DOSBox refuses it too";
            expected.failed = true;
        }
        if (c.function != 0x0E && c.function != 0x36) {
            expected.ax = 0; // error codes: the interface reports failure only
        } else if (c.function == 0x36) {
            expected.ax = expected.ax == 0xFFFF ? 0xFFFF : 0;
        }
        EXPECT_EQ(run_here(c), expected) << std::hex << int(c.function) << " " << c.argument;
    }
    root = top;
    std::vector<std::string> made_by_dosbox = tree(host("dosbox"));
    for (const ProbeCase& c : probe_cases) {
        if (c.freedos_refuses) {
            std::string made = std::string(c.argument).substr(3) + "/";
            std::erase(made_by_dosbox, made);
        }
    }
    EXPECT_EQ(tree(host("here")), made_by_dosbox);
}

} // namespace
