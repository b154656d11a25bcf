// The character devices of the simulated DOS: those every DOS has and those
// of the drivers a DOS machine usually loads (platform/dos_rules.h). DOS
// takes a name for a device whatever its extension or directory, so a file
// named EMMXXXX0.DAT is the memory manager's device, as on such a machine.
#include "dos_internal.h"

#include "platform/dos_rules.h"

#include <cstring>

namespace hostdos {

static bool listed(const char* names, const std::string& base) {
    for (const char* device = names; *device != '\0'; device += strlen(device) + 1) {
        if (base == device) {
            return true;
        }
    }
    return false;
}

bool names_a_device(const std::string& path) {
    size_t start = path.rfind('\\');
    std::string last = path.substr(start == std::string::npos ? 0 : start + 1);
    std::string base = last.substr(0, last.find('.'));
    return listed(DOS_DEVICE_NAMES, base) || listed(DOS_DRIVER_DEVICE_NAMES, base);
}

} // namespace hostdos
