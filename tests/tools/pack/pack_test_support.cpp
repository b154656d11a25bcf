/*
 * Gives the packer's tests their scratch directories, runs shell commands and catches what they
 * print, and makes test data and hand-written archives. Each process works under a temporary
 * directory named by its process id, and that whole tree is removed after the last test. Commands
 * go through one runner, which reads stdout from a pipe and sends stderr to a file it reads
 * afterwards. An archive grows by appending to one byte buffer; finishing it works on a copy, so
 * more entries can still be added.
 */
#include "pack_test_support.h"

#include "archive_format.h"
#include "settings_block.h"
#include "codec.h"
#include "lh5_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace pack_test {

// Per process: the build trees of several checkouts may run these tests at
// the same time.
static fs::path process_dir() {
    return fs::temp_directory_path() / "ostrin_pack_tests" / std::to_string(getpid());
}

namespace {
struct RemoveScratch : testing::Environment {
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(process_dir(), ignored);
    }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so nothing here may delete it.
const auto* const remove_scratch = testing::AddGlobalTestEnvironment(new RemoveScratch);
} // namespace

fs::path scratch_dir() {
    // The test info is null when no test is running, so this must be called from within a test.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    fs::path dir = process_dir() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    pack::write_file(path.string(), bytes);
}

Bytes read_bytes(const fs::path& path) {
    return pack::read_file(path.string());
}

Outcome run(const std::string& command) {
    Outcome result{-1, "", ""};
    fs::create_directories(process_dir());
    // Commands of one process share this file, so they must run one after another.
    fs::path errors = process_dir() / "stderr.txt";
    FILE* pipe = popen((command + " 2>'" + errors.string() + "'").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    // pclose waits for the shell to end, so the error file is complete when it is read. A shell
    // ended by a signal gives -1.
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes error_bytes = read_bytes(errors);
    result.errors.assign(error_bytes.begin(), error_bytes.end());
    result.output += result.errors;
    return result;
}

std::string quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

Outcome pack_tool(const std::string& arguments) {
    return run(std::string("'") + PACK_TOOL + "' " + arguments);
}

HandMade::HandMade() : file(pack::minimal_stub()) {}

void HandMade::add(const std::string& name, char method, const Bytes& packed,
                   uint32_t unpacked_size, uint16_t crc) {
    // The packed size is always the true one; the unpacked size and CRC are the caller's and may
    // contradict the data.
    add_raw(pack::entry_header_bytes(name, method, static_cast<uint32_t>(packed.size()),
                                     unpacked_size, crc));
    add_raw(packed);
    unpacked_total += unpacked_size;
}

void HandMade::add_stored(const std::string& name, const Bytes& data) {
    add(name, pack::METHOD_STORED, data, static_cast<uint32_t>(data.size()),
        pack::crc16(data.data(), data.size()));
}

void HandMade::add_packed(const std::string& name, const Bytes& data, const Bytes& slack) {
    Bytes packed = pack::lh5_encode(data.data(), data.size());
    packed.insert(packed.end(), slack.begin(), slack.end());
    // Size and CRC describe the data alone; the slack raises only the packed size.
    add(name, pack::METHOD_LH5, packed, static_cast<uint32_t>(data.size()),
        pack::crc16(data.data(), data.size()));
}

Bytes HandMade::finished() const {
    Bytes bytes = file;
    std::optional<size_t> record = pack::find_settings(bytes, pack::load_image_end(bytes));
    // A stub without a record is left as it is.
    if (record) {
        InstallerSettings settings = pack::settings_at(bytes, *record);
        settings.total_bytes = static_cast<uint32_t>(unpacked_total);
        pack::put_settings(bytes, *record, settings);
    }
    // A zero where the next header would begin ends the archive.
    bytes.push_back(0);
    return bytes;
}

Bytes random_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    // The standard fixes this generator's sequence, so a seed gives the same bytes on any
    // platform.
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

Bytes english_text(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "the",   "archive", "holds", "every",  "file",     "of",    "game", "and",
        "a",     "decoder", "reads", "blocks", "with",     "codes", "for",  "each",
        "match", "length",  "and",   "its",    "distance", "back",  "into", "window"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % (sizeof words / sizeof words[0])];
        text += random() % 9 == 0 ? ".\r\n" : " ";
    }
    // The last word may overshoot; the cut gives the exact size, even mid-word.
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

} // namespace pack_test
