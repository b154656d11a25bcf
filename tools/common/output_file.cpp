#include "output_file.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pack {

// The temporary files being written, for the signal handler: a signal that
// ends the program (Ctrl-C, SIGTERM, SIGHUP) removes them, then ends it by
// the same signal, as if the program had not caught it. The handler reads
// only fixed buffers and flags, and calls only unlink, signal and raise.
namespace {

enum { LIVE_SLOTS = 8 };

struct LiveFile {
    volatile sig_atomic_t in_use;
    char path[PATH_MAX];
};
LiveFile live_files[LIVE_SLOTS];

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_live_files_and_end(int number) {
    for (LiveFile& file : live_files)
        if (file.in_use)
            unlink(file.path);
    signal(number, SIG_DFL);
    raise(number);
}

// Once: the handler for each ending signal, unless the program was started
// with it ignored (nohup), which stays so.
void watch_ending_signals() {
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    for (int number : ENDING_SIGNALS) {
        struct sigaction old = {};
        sigaction(number, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = remove_live_files_and_end;
        sigemptyset(&action.sa_mask);
        for (int blocked : ENDING_SIGNALS)
            sigaddset(&action.sa_mask, blocked);
        sigaction(number, &action, nullptr);
    }
}

// A slot for path, or -1 when all are taken (the file is then only removed
// by the destructor).
int note_live_file(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < LIVE_SLOTS; ++slot) {
        if (!live_files[slot].in_use) {
            std::memcpy(live_files[slot].path, path.c_str(), path.size() + 1);
            live_files[slot].in_use = 1;
            return slot;
        }
    }
    return -1;
}

void forget_live_file(int slot) {
    if (slot >= 0)
        live_files[slot].in_use = 0;
}

} // namespace

// Six letters and digits, different at every call of the process and, by
// the process id and the clock, from other processes' (a clash is retried).
static std::string unique_suffix() {
    static std::atomic<uint64_t> counter{
        static_cast<uint64_t>(getpid()) << 32 ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15u) * 0xBF58476D1CE4E5B9u;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += DIGITS[value % 62];
        value /= 62;
    }
    return suffix;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
    // The rename would put a regular file in the place of a device, a pipe
    // or a directory (as root, /dev/null itself): refuse before writing.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        throw Failure("cannot write " + path + ": it exists and is not a regular file");
    // The signals wait while the file exists but is not yet noted, so that
    // none comes between the two and leaves the file behind.
    watch_ending_signals();
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int number : ENDING_SIGNALS)
        sigaddset(&ending, number);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    // Created with the usual mode (0666 less the umask) under a name no
    // file has: one call, where mkstemp's private file needed the umask
    // looked up and the mode changed for every file of an extract.
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        temporary_ = path + ".partial-" + unique_suffix();
        descriptor = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    int error = errno;
    if (descriptor >= 0)
        live_slot_ = note_live_file(temporary_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (descriptor < 0)
        throw Failure("cannot create a file beside " + path + ": " + std::strerror(error));
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
        close(descriptor);
        forget_live_file(live_slot_);
        unlink(temporary_.c_str());
        throw Failure("cannot create " + temporary_ + ": " + std::strerror(errno));
    }
}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        unlink(temporary_.c_str());
        forget_live_file(live_slot_);
    }
}

void OutputFile::fail(const char* what) const {
    throw Failure(std::string("cannot ") + what + " " + temporary_ + ": " + std::strerror(errno));
}

void OutputFile::write(const uint8_t* bytes, size_t size) {
    if (size > 0 && std::fwrite(bytes, 1, size, file_) != size)
        fail("write");
    position_ += size;
}

void OutputFile::truncate(uint64_t offset) {
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(offset)) != 0 ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        fail("write");
    position_ = offset;
}

void OutputFile::overwrite(uint64_t offset, const Bytes& bytes) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0)
        fail("write");
}

void OutputFile::commit() {
    FILE* file = file_;
    file_ = nullptr;
    bool ok = std::fflush(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        int error = errno;
        unlink(temporary_.c_str());
        forget_live_file(live_slot_);
        errno = error;
        throw Failure("cannot write " + path_ + ": " + std::strerror(errno));
    }
    forget_live_file(live_slot_);
}

} // namespace pack
