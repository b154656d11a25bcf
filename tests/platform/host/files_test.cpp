// File handles: open, create, read, write (near and far), seek, close, and
// the byte budget that makes a disk fill up.
#include "dos_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class FileTest : public DosTest {};

TEST_F(FileTest, HandlesStartAfterTheFiveStandardOnes) {
    make_file("A.TXT", "a");
    int16_t first = dos_open_read("A.TXT");
    int16_t second = dos_create("B.TXT");
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(host::open_handle_count(), 2);
    dos_close(first);
    EXPECT_EQ(dos_open_read("A.TXT"), 5);
    host_dos_close_all();
    EXPECT_EQ(host::open_handle_count(), 0);
    EXPECT_EQ(dos_open_read("A.TXT"), 5);
}

TEST_F(FileTest, TwentyHandlesPerProcess) {
    make_file("A.TXT", "a");
    for (int handle = 5; handle < 20; ++handle) {
        EXPECT_EQ(dos_open_read("A.TXT"), handle);
    }
    EXPECT_EQ(dos_open_read("A.TXT"), -1);
    EXPECT_EQ(dos_create("B.TXT"), -1);
    EXPECT_FALSE(exists("B.TXT"));
}

TEST_F(FileTest, OpenAndCreateRefusals) {
    make_dir("DIR");
    make_file("LOCKED.TXT", "keep");
    make_read_only("LOCKED.TXT");
    EXPECT_EQ(dos_open_read("MISSING.TXT"), -1);
    EXPECT_EQ(dos_open_read("DIR"), -1);
    EXPECT_EQ(dos_open_read("NODIR\\A.TXT"), -1);
    EXPECT_EQ(dos_create("DIR"), -1);
    EXPECT_EQ(dos_create("C:\\"), -1);
    EXPECT_EQ(dos_create("LOCKED.TXT"), -1);
    EXPECT_EQ(read_file("LOCKED.TXT"), "keep");
    EXPECT_EQ(dos_create("NODIR\\A.TXT"), -1);
    EXPECT_EQ(dos_create("A>B.TXT"), -1);
    EXPECT_EQ(host::open_handle_count(), 0);
}

TEST_F(FileTest, CreateTruncatesAndWrites) {
    make_file("OUT.BIN", "old contents");
    int16_t handle = dos_create("out.bin");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_write(handle, "new", 3), 3);
    dos_close(handle);
    EXPECT_EQ(read_file("OUT.BIN"), "new");
}

TEST_F(FileTest, ReadStopsAtTheEnd) {
    make_file("IN.BIN", "0123456789");
    int16_t handle = dos_open_read("IN.BIN");
    char buffer[16] = {};
    EXPECT_EQ(dos_read(handle, buffer, 4), 4);
    EXPECT_EQ(dos_read(handle, buffer + 4, 16), 6);
    EXPECT_EQ(dos_read(handle, buffer, 16), 0);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(dos_write(handle, "x", 1), 0); // opened read-only
    EXPECT_EQ(dos_read(-1, buffer, 1), 0);
    EXPECT_EQ(dos_read(3, buffer, 1), 0);
    EXPECT_EQ(dos_read(19, buffer, 1), 0);
}

struct SeekCase {
    int32_t offset;
    uint8_t whence;
    int32_t result;
};

TEST_F(FileTest, Seek) {
    make_file("IN.BIN", "0123456789");
    int16_t handle = dos_open_read("IN.BIN");
    // Applied in order; the position carries over from one to the next. As
    // in DOSBox (measured): a position before the start puts the file at its
    // end, and one past 2 GB is taken and reported modulo 2^32.
    const SeekCase cases[] = {
        {4, SEEK_FROM_START, 4},
        {2, SEEK_FROM_CURRENT, 6},
        {-6, SEEK_FROM_CURRENT, 0},
        {-1, SEEK_FROM_CURRENT, 10},
        {-3, SEEK_FROM_END, 7},
        {-11, SEEK_FROM_END, 10},
        {-1, SEEK_FROM_START, 10},
        {20, SEEK_FROM_END, 30},
        {65536, SEEK_FROM_START, 65536},
        {3, 3, -1},
        {3, SEEK_FROM_START, 3},
        {INT32_MAX, SEEK_FROM_CURRENT, static_cast<int32_t>(0x80000002u)},
        {INT32_MAX, SEEK_FROM_CURRENT, 1},
        {9, SEEK_FROM_START, 9},
    };
    for (const SeekCase& c : cases) {
        EXPECT_EQ(dos_seek(handle, c.offset, c.whence), c.result)
            << c.offset << " from " << int(c.whence);
    }
    char last = 0;
    EXPECT_EQ(dos_read(handle, &last, 1), 1);
    EXPECT_EQ(last, '9');
    EXPECT_EQ(dos_seek(12, 0, SEEK_FROM_START), -1);
}

// Skipping a damaged entry size in steps of 2 GB lands past the end, where
// reads give nothing, rather than staying where it was.
TEST_F(FileTest, SeekPastTwoGigabytesReadsNothing) {
    make_file("IN.BIN", "0123456789");
    int16_t handle = dos_open_read("IN.BIN");
    dos_seek(handle, 4, SEEK_FROM_START);
    dos_seek(handle, INT32_MAX, SEEK_FROM_CURRENT);
    dos_seek(handle, 1, SEEK_FROM_CURRENT);
    char byte = 0;
    EXPECT_EQ(dos_read(handle, &byte, 1), 0);
}

// Small reads, seeks from every base and reads larger than what the
// simulated DOS reads from the host at a time, mixed: every one sees the
// file's bytes at the program's position.
TEST_F(FileTest, ReadsAndSeeksMixedSeeTheFile) {
    std::string data;
    for (int i = 0; i < 40000; ++i) {
        data += static_cast<char>('a' + i % 23);
    }
    make_file("IN.BIN", data);
    int16_t handle = dos_open_read("IN.BIN");
    struct Step {
        int32_t seek; // applied first, from whence, unless whence is 3
        uint8_t whence;
        uint16_t read;
        int32_t at; // the position the read starts at
    };
    const Step steps[] = {
        {0, 3, 1, 0},
        {0, SEEK_FROM_CURRENT, 3, 1},
        {-2, SEEK_FROM_CURRENT, 1, 2},
        {20000, SEEK_FROM_START, 5, 20000},
        {0, 3, 30000, 20005},
        {-10, SEEK_FROM_END, 4, 39990},
        {-39000, SEEK_FROM_CURRENT, 2, 994},
        {0, 3, 17000, 996},
        {5, SEEK_FROM_CURRENT, 7, 18001},
    };
    std::vector<char> buffer(40000);
    for (const Step& step : steps) {
        if (step.whence != 3) {
            EXPECT_EQ(dos_seek(handle, step.seek, step.whence), step.at);
        }
        uint16_t expected = static_cast<uint16_t>(
            std::min<size_t>(step.read, data.size() - static_cast<size_t>(step.at)));
        ASSERT_EQ(dos_read(handle, buffer.data(), step.read), expected) << step.at;
        EXPECT_EQ(std::string(buffer.data(), expected), data.substr(step.at, expected)) << step.at;
    }
    EXPECT_EQ(dos_seek(handle, 0, SEEK_FROM_CURRENT), 18008);
}

// A file read through one handle while another writes it, as DOS shares
// the file's data between its handles: the reader sees what was written.
TEST_F(FileTest, ReaderSeesWhatAnotherHandleWrites) {
    int16_t writer = dos_create("OUT.BIN");
    EXPECT_EQ(dos_write(writer, "abcdef", 6), 6);
    int16_t reader = dos_open_read("OUT.BIN");
    char byte = 0;
    EXPECT_EQ(dos_read(reader, &byte, 1), 1);
    EXPECT_EQ(byte, 'a');
    dos_seek(writer, 0, SEEK_FROM_START);
    EXPECT_EQ(dos_write(writer, "XY", 2), 2);
    char rest[8] = {};
    EXPECT_EQ(dos_read(reader, rest, sizeof rest), 5);
    EXPECT_STREQ(rest, "Ycdef");
}

TEST_F(FileTest, FarReadAndWriteUseSegmentZero) {
    std::string data(40000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    make_file("IN.BIN", data);
    int16_t in = dos_open_read("IN.BIN");
    EXPECT_EQ(dos_read_far(in, 0x2000, 65520), 40000);
    EXPECT_EQ(std::memcmp(host_memory + 0x20000, data.data(), data.size()), 0);
    int16_t out = dos_create("OUT.BIN");
    EXPECT_EQ(dos_write_far(out, 0x2000, 40000), 40000);
    dos_close(out);
    EXPECT_EQ(read_file("OUT.BIN"), data);
}

TEST_F(FileTest, WriteOfNothingSetsTheEnd) {
    int16_t handle = dos_create("OUT.BIN");
    dos_write(handle, "0123456789", 10);
    dos_seek(handle, 4, SEEK_FROM_START);
    EXPECT_EQ(dos_write(handle, "", 0), 0);
    dos_close(handle);
    EXPECT_EQ(read_file("OUT.BIN"), "0123");
}

// A full disk: the write that reaches the budget comes up short, with no
// error, and later writes put nothing.
TEST_F(FileTest, DiskBudgetShortWrite) {
    host::map_drive('D', root);
    host::set_disk_budget('C', 10);
    int16_t handle = dos_create("C:\\OUT.BIN");
    EXPECT_EQ(dos_write(handle, "abcdefgh", 8), 8);
    EXPECT_EQ(dos_write(handle, "ijklmnop", 8), 2);
    EXPECT_EQ(dos_write(handle, "q", 1), 0);
    dos_close(handle);
    EXPECT_EQ(read_file("OUT.BIN"), "abcdefghij");
    // Another drive over the same directory has its own budget.
    handle = dos_create("D:\\OTHER.BIN");
    EXPECT_EQ(dos_write(handle, "abcdefgh", 8), 8);
    dos_close(handle);
}

} // namespace
