// The installer's own settings for the run: the record in SETUP.EXE's load
// image, as DOS would have it in memory, in place of the demo's built in.
#include "runner.h"

#include "archive_format.h"
#include "settings_block.h"

// The DOS program's words, without their line end.
static std::string damaged_text() {
    std::string text = SETTINGS_DAMAGED_TEXT;
    return text.substr(0, text.find('\r'));
}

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
