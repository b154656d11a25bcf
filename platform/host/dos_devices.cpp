// The character devices of the simulated DOS: those every DOS has and those
// of the drivers a DOS machine usually loads (EMM386, HIMEM, a CD-ROM
// driver, and MS-DOS 7's CONFIG$). DOS takes a name for a device whatever
// its extension or directory, so a file named EMMXXXX0.DAT is the memory
// manager's device, as on such a machine.
#include "dos_internal.h"

namespace hostdos {

static const char* const DEVICES[] = {
    "CON",  "AUX",  "PRN",  "NUL",  "CLOCK$",   "COM1",     "COM2",    "COM3",
    "COM4", "LPT1", "LPT2", "LPT3", "EMMXXXX0", "XMSXXXX0", "MSCD001", "CONFIG$",
};

bool names_a_device(const std::string& path) {
    size_t start = path.rfind('\\');
    std::string last = path.substr(start == std::string::npos ? 0 : start + 1);
    std::string base = last.substr(0, last.find('.'));
    for (const char* device : DEVICES) {
        if (base == device) {
            return true;
        }
    }
    return false;
}

} // namespace hostdos
