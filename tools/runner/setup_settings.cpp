// The installer's own settings for the run: the record in SETUP.EXE's load
// image, as DOS would have it in memory, in place of the demo's built in.
#include "runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/mz_image.h"
#include "load_image.h"
#include "settings_block.h"

// The load image alone, as DOS loads it: the archive after it, however
// large, is not read here.
static pack::Bytes read_load_image(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw pack::Failure("cannot open " + path);
    }
    pack::Bytes image(MZ_HEADER_BYTES);
    ssize_t got = pread(fd, image.data(), image.size(), 0);
    image.resize(got < 0 ? 0 : static_cast<size_t>(got));
    try {
        image.resize(pack::load_image_end(image, static_cast<uint64_t>(info.st_size)));
    } catch (const pack::Failure&) {
        close(fd);
        throw;
    }
    got = pread(fd, image.data(), image.size(), 0);
    close(fd);
    if (got != static_cast<ssize_t>(image.size())) {
        throw pack::Failure("cannot read " + path);
    }
    return image;
}

// The DOS program's words, without their line end.
static std::string damaged_text() {
    std::string text = SETTINGS_DAMAGED_TEXT;
    return text.substr(0, text.find('\r'));
}

bool load_installer_settings(const std::string& setup, std::string& error) {
    pack::Bytes exe;
    try {
        exe = read_load_image(setup);
    } catch (const pack::Failure&) {
        // Not an executable DOS would load: the installer, started anyway,
        // tells the user what it cannot read.
        return true;
    }
    try {
        std::optional<size_t> offset = pack::find_settings(exe, exe.size());
        // The DOS program checks the record it was loaded with and ends at
        // once on a damaged one; so does the runner, by the same check. A
        // load image without the signature is one whose record is damaged
        // there, or no installer at all.
        if (!offset) {
            error = "holds no installer settings (a damaged record, or no installer this "
                    "packer made): the installer would end with \"" +
                    damaged_text() + "\"";
            return false;
        }
        InstallerSettings record = pack::settings_at(exe, *offset);
        if (!settings_record_is_sound(record)) {
            error = "its settings record is damaged (a text runs past its room): the installer "
                    "would end with \"" +
                    damaged_text() + "\"";
            return false;
        }
        installer_settings = record;
    } catch (const pack::Failure& failure) {
        error = failure.what();
        return false;
    }
    return true;
}
