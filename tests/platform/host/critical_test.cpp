// Critical errors raised from inside the failing call, and the handler's
// three answers.
#include "dos_fixture.h"

#include <csetjmp>
#include <vector>

namespace {

struct Raised {
    uint16_t code;
    uint16_t status;
};

std::vector<Raised> raised;
std::vector<uint16_t> answers; // consumed front first; CRIT_FAIL when empty
std::function<void()> on_call; // runs inside the handler, before it answers
std::jmp_buf program_end;
bool aborted;

uint16_t handler(uint16_t code, uint16_t status) {
    raised.push_back({code, status});
    if (on_call) {
        on_call();
    }
    if (answers.empty()) {
        return CRIT_FAIL;
    }
    uint16_t answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// The program's side of an abort; here it ends the "program" by leaving
// the test's frame, as dos_exit leaves the program's.
[[noreturn]] void way_out() {
    aborted = true;
    std::longjmp(program_end, 1);
}

class CriticalTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        raised.clear();
        answers.clear();
        on_call = nullptr;
        aborted = false;
        make_dir("a");
        make_file("a/FILE.TXT", "disk");
        host::map_drive('A', host("a"));
        dos_set_critical_handler(handler);
        host::set_critical_abort(way_out);
    }
};

enum : uint16_t { DIR_READ = 0x1C00, DIR_WRITE = 0x1D00, DATA_READ = 0x1E00 };
enum : uint16_t { DATA_WRITE = 0x1F00, FAT_READ = 0x1A00, DRIVE_A = 0 };

struct Operation {
    const char* name;
    std::function<bool()> run; // true when the call succeeded
    uint16_t status;           // the status word it raises on A:
    bool writes;
};

// Every disk operation on A:; handles used by read and write are opened
// before the disk goes.
std::vector<Operation> operations(int16_t& reader, int16_t& writer) {
    return {
        {"open", [] { return dos_open_read("A:\\FILE.TXT") >= 0; }, DIR_READ, false},
        {"create", [] { return dos_create("A:\\NEW.TXT") >= 0; }, DIR_WRITE, true},
        {"read",
         [&reader] {
             char c;
             return dos_read(reader, &c, 1) == 1;
         },
         DATA_READ, false},
        {"read far", [&reader] { return dos_read_far(reader, 0x2000, 1) == 1; }, DATA_READ, false},
        {"write", [&writer] { return dos_write(writer, "x", 1) == 1; }, DATA_WRITE, true},
        {"write far", [&writer] { return dos_write_far(writer, 0x2000, 1) == 1; }, DATA_WRITE,
         true},
        {"mkdir", [] { return dos_mkdir("A:\\DIR") == 0; }, DIR_WRITE, true},
        {"chdir", [] { return dos_chdir("A:\\") == 0; }, DIR_READ, false},
        {"delete", [] { return dos_delete("A:\\FILE.TXT") == 0; }, DIR_WRITE, true},
        {"free space",
         [] {
             dos_set_drive(1);
             uint32_t free = dos_free_bytes();
             dos_set_drive(3);
             return free != 0;
         },
         FAT_READ, false},
    };
}

TEST_F(CriticalTest, NoDiskRaisesCodeTwoInEveryDiskOperation) {
    int16_t reader = dos_open_read("A:\\FILE.TXT");
    int16_t writer = dos_create("A:\\OUT.TXT");
    host::set_drive_ready('A', false);
    for (const Operation& op : operations(reader, writer)) {
        raised.clear();
        EXPECT_FALSE(op.run()) << op.name;
        ASSERT_EQ(raised.size(), 1u) << op.name;
        EXPECT_EQ(raised[0].code, 2) << op.name;
        EXPECT_EQ(raised[0].status, op.status | DRIVE_A) << op.name;
    }
    EXPECT_TRUE(exists("a/FILE.TXT"));
    EXPECT_FALSE(exists("a/DIR"));
}

TEST_F(CriticalTest, WriteProtectionRaisesCodeZeroOnWritesOnly) {
    int16_t reader = dos_open_read("A:\\FILE.TXT");
    int16_t writer = dos_create("A:\\OUT.TXT");
    host::set_write_protected('A', true);
    for (const Operation& op : operations(reader, writer)) {
        raised.clear();
        EXPECT_EQ(op.run(), !op.writes) << op.name;
        ASSERT_EQ(raised.size(), op.writes ? 1u : 0u) << op.name;
        if (op.writes) {
            EXPECT_EQ(raised[0].code, 0) << op.name;
            EXPECT_EQ(raised[0].status, op.status) << op.name;
        }
    }
}

TEST_F(CriticalTest, SelectingADriveWithoutADiskRaisesNothing) {
    host::set_drive_ready('A', false);
    dos_set_drive(1);
    EXPECT_EQ(dos_get_drive(), 1u);
    EXPECT_TRUE(raised.empty());
}

TEST_F(CriticalTest, ScriptedFaultsCarryTheirCode) {
    host::set_drive_fault('A', 13);
    EXPECT_LT(dos_open_read("A:\\FILE.TXT"), 0);
    host::set_drive_fault('A', 20);
    EXPECT_LT(dos_open_read("A:\\FILE.TXT"), 0);
    host::set_drive_fault('A', -1);
    EXPECT_GE(dos_open_read("A:\\FILE.TXT"), 0);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].code, 13);
    EXPECT_EQ(raised[1].code, 20);
    EXPECT_EQ(raised[1].status, DIR_READ);
    // Other drives are not affected.
    EXPECT_EQ(dos_mkdir("C:\\OK"), 0);
}

TEST_F(CriticalTest, DeviceFaultIsNotADiskError) {
    host::set_device_fault('A', 12);
    EXPECT_LT(dos_open_read("A:\\FILE.TXT"), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].code, 12);
    EXPECT_EQ(raised[0].status & 0x8000, 0x8000);
    host::set_drive_fault('A', -1);
    EXPECT_GE(dos_open_read("A:\\FILE.TXT"), 0);
}

// The disk goes in while the box waits for the key; the retry then finds
// it and the call succeeds as if nothing had happened.
TEST_F(CriticalTest, RetryAfterTheDiskIsInserted) {
    host::set_drive_ready('A', false);
    answers = {CRIT_RETRY, CRIT_RETRY};
    on_call = [] {
        if (raised.size() == 2) {
            host::set_drive_ready('A', true);
        }
    };
    int16_t handle = dos_open_read("A:\\FILE.TXT");
    EXPECT_GE(handle, 0);
    EXPECT_EQ(raised.size(), 2u);
    char text[5] = {};
    EXPECT_EQ(dos_read(handle, text, 4), 4);
    EXPECT_STREQ(text, "disk");
}

TEST_F(CriticalTest, FailAndIgnoreFailTheCall) {
    host::set_drive_ready('A', false);
    answers = {CRIT_FAIL, CRIT_IGNORE};
    EXPECT_EQ(dos_mkdir("A:\\DIR"), -1);
    EXPECT_EQ(dos_mkdir("A:\\DIR"), -1);
    EXPECT_EQ(raised.size(), 2u);
    host::set_drive_ready('A', true);
    EXPECT_EQ(dos_mkdir("A:\\DIR"), 0);
}

TEST_F(CriticalTest, WithoutAHandlerTheCallFails) {
    dos_set_critical_handler(nullptr);
    host::set_drive_ready('A', false);
    EXPECT_EQ(dos_open_read("A:\\FILE.TXT"), -1);
    dos_set_drive(1);
    EXPECT_EQ(dos_free_bytes(), 0U) << "A: is not ready";
    host::set_free_bytes('C', 1234567);
    dos_set_drive(3);
    EXPECT_EQ(dos_free_bytes(), 1234567U) << "C: is fine";
}

// Abort: the call fails and returns, and before its caller sees the result
// the program ends through critical_error_abort.
TEST_F(CriticalTest, AbortEndsTheProgramOnceTheCallHasReturned) {
    host::set_drive_ready('A', false);
    answers = {CRIT_ABORT};
    int opened_before = host::open_handle_count();
    volatile bool caller_saw_result = false;
    if (setjmp(program_end) == 0) {
        int16_t handle = dos_create("A:\\NEW.TXT");
        caller_saw_result = true;
        (void)handle;
    }
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(caller_saw_result);
    EXPECT_FALSE(exists("a/NEW.TXT"));
    EXPECT_EQ(host::open_handle_count(), opened_before);
    // Nothing is left pending: the next calls behave normally.
    aborted = false;
    host::set_drive_ready('A', true);
    EXPECT_GE(dos_create("A:\\NEW.TXT"), 0);
    EXPECT_FALSE(aborted);
}

// A handler may also end the program itself, leaving DOS by longjmp from
// inside the call: DOS's state is as before the call.
TEST_F(CriticalTest, HandlerEndingTheProgramLeavesDosConsistent) {
    int16_t writer = dos_create("A:\\OUT.TXT");
    host::set_write_protected('A', true);
    on_call = [] { std::longjmp(program_end, 1); };
    if (setjmp(program_end) == 0) {
        dos_write(writer, "lost", 4);
        ADD_FAILURE() << "the handler did not end the program";
    }
    on_call = nullptr;
    EXPECT_EQ(read_file("a/OUT.TXT"), "");
    host::set_write_protected('A', false);
    EXPECT_EQ(dos_write(writer, "kept", 4), 4);
    host_dos_close_all();
    EXPECT_EQ(read_file("a/OUT.TXT"), "kept");
    EXPECT_EQ(host::open_handle_count(), 0);
}

} // namespace

namespace {

// The same through the machine: the handler calls dos_exit, the run ends
// with its code and the process's handles are closed.
TEST_F(CriticalTest, HandlerCallingDosExitEndsTheRun) {
    host::set_drive_ready('A', false);
    on_call = [] { dos_exit(7); };
    int code = host::run_program([] {
        dos_create("C:\\KEPT.TXT");
        dos_create("A:\\NEW.TXT");
        dos_exit(0);
    });
    on_call = nullptr;
    EXPECT_EQ(code, 7);
    EXPECT_EQ(host::open_handle_count(), 0);
    EXPECT_TRUE(exists("KEPT.TXT"));
    EXPECT_FALSE(exists("a/NEW.TXT"));
    host::set_drive_ready('A', true);
    EXPECT_EQ(dos_create("A:\\NEW.TXT"), 5);
}

} // namespace
