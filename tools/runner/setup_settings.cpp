// The installer's own settings for the run: the record in SETUP.EXE's load
// image, as DOS would have it in memory, in place of the demo's built in.
#include "runner.h"

#include "archive_format.h"
#include "settings_block.h"

bool load_installer_settings(const std::string& setup, std::string& error) {
    pack::Bytes exe;
    uint32_t image_end = 0;
    try {
        exe = pack::read_file(setup);
        image_end = pack::load_image_end(exe);
    } catch (const pack::Failure&) {
        // Not an executable DOS would load: the installer, started anyway,
        // tells the user what it cannot read.
        return true;
    }
    try {
        std::optional<size_t> offset = pack::find_settings(exe, image_end);
        if (offset) {
            InstallerSettings record = pack::settings_at(exe, *offset);
            pack::decompose_settings(record); // refuses a damaged record
            installer_settings = record;
        }
    } catch (const pack::Failure& failure) {
        error = failure.what();
        return false;
    }
    return true;
}
