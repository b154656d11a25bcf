// The encoder's streams, whole and fed a piece at a time, in a level-0 LZH
// archive written here (nothing of the packer), tested and extracted by
// lhasa's `lha`: every file must come back byte-exact.
#include "lh5_encoder.h"

#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using pack::Bytes;

namespace {

// The CRC-16 of LHA headers and files (polynomial A001h, reflected).
uint16_t lha_crc16(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

void put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// One level-0 -lh5- entry named name holding stream, which decodes to data.
Bytes lzh_entry(const std::string& name, const Bytes& stream, const Bytes& data) {
    Bytes header = {'-', 'l', 'h', '5', '-'};
    put32(header, static_cast<uint32_t>(stream.size()));
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, 0x21A00000); // 1996-01-01 00:00 in DOS time
    header.push_back(0x20);    // archive attribute
    header.push_back(0);       // header level
    header.push_back(static_cast<uint8_t>(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    uint16_t crc = lha_crc16(data);
    header.push_back(static_cast<uint8_t>(crc));
    header.push_back(static_cast<uint8_t>(crc >> 8));
    uint8_t checksum = 0;
    for (uint8_t byte : header)
        checksum = static_cast<uint8_t>(checksum + byte);
    // The header's size and checksum go before it.
    header.insert(header.begin(), {static_cast<uint8_t>(header.size()), checksum});
    header.insert(header.end(), stream.begin(), stream.end());
    return header;
}

Bytes random_bytes(size_t size, uint32_t seed, int alphabet) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random() % static_cast<uint32_t>(alphabet));
    return data;
}

// Text-like data: words from a small vocabulary, so that matches of every
// length and distance turn up.
Bytes words(size_t size) {
    static const char* const VOCABULARY[] = {"the ",     "installer ", "unpacks ",   "every ",
                                             "file\r\n", "into ",      "C:\\GAMES ", "and "};
    std::mt19937 random(7);
    Bytes data;
    while (data.size() < size) {
        const char* word = VOCABULARY[random() % 8];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
    return data;
}

struct Input {
    const char* name;
    Bytes data;
};

std::vector<Input> inputs(int level) {
    Bytes period(70000);
    for (size_t i = 0; i < period.size(); ++i)
        period[i] = static_cast<uint8_t>(i % 251);
    std::vector<Input> all = {
        {"ONE.BIN", Bytes{'A'}},
        {"RUN.BIN", Bytes(70000, 0)},               // one long match after another
        {"PERIOD.BIN", period},                     // matches at distance 251
        {"NOISE.BIN", random_bytes(20000, 1, 256)}, // incompressible: literals only
        {"SMALL.BIN", random_bytes(30000, 2, 4)},   // a small alphabet
        {"TEXT.TXT", words(100000)},
    };
    // Past one chunk of the stream, so that a match reaches across it (the
    // chunks are cut the same way at every level; the strong parse is slow).
    if (level == pack::LEVEL_FAST)
        all.push_back({"CHUNKS.TXT", words(pack::LH5_CHUNK_BYTES + 12345)});
    return all;
}

std::string quote(const std::string& text) {
    return "'" + text + "'";
}

int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LhasaDecodes : public ::testing::TestWithParam<int> {};

TEST_P(LhasaDecodes, EveryStreamByteExact) {
    int level = GetParam();
    std::filesystem::path work = fresh_test_directory("ostrin-lh5-");
    Bytes archive;
    std::vector<Input> all = inputs(level);
    for (const Input& input : all) {
        Bytes whole = pack::lh5_encode(input.data.data(), input.data.size(), level);
        // The same stream when the data comes in pieces of an odd size.
        pack::Lh5Stream stream(input.data.size(), level);
        Bytes fed;
        for (size_t at = 0; at < input.data.size(); at += 4099)
            stream.feed(input.data.data() + at, std::min<size_t>(4099, input.data.size() - at),
                        fed);
        stream.finish(fed);
        EXPECT_EQ(fed, whole) << input.name;
        Bytes entry = lzh_entry(input.name, whole, input.data);
        archive.insert(archive.end(), entry.begin(), entry.end());
    }
    archive.push_back(0); // the end of the archive
    std::filesystem::path lzh = work / "T.LZH", out = work / "out";
    std::filesystem::create_directories(out);
    std::ofstream(lzh, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
    EXPECT_EQ(shell(quote(LHA_PROGRAM) + " tq " + quote(lzh)), 0);
    ASSERT_EQ(shell("cd " + quote(out) + " && " + quote(LHA_PROGRAM) + " xq " + quote(lzh)), 0);
    for (const Input& input : all) {
        // lhasa writes the names of an MS-DOS level-0 archive in lower case.
        std::string name = input.name;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string got = read_file(out / name);
        EXPECT_EQ(got, std::string(input.data.begin(), input.data.end())) << input.name;
    }
    std::filesystem::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Levels, LhasaDecodes,
                         ::testing::Values(pack::LEVEL_FAST, pack::LEVEL_STRONG),
                         [](const auto& info) {
                             return info.param == pack::LEVEL_FAST ? "Fast" : "Strong";
                         });

} // namespace
