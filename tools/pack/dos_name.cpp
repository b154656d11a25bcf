/*
 * Decides whether a name can stand in the archive as a DOS path and turns host paths into such
 * names. A check returns its reason as text, and an empty string means no objection.
 * entry_name_problem cuts the name at its backslashes, puts each part through part_problem and
 * asks entry_name_is_safe last. dos_path_problem looks at length alone, measured below an install
 * path such as the one default_install_path reads from a load image or the catalogue.
 */
#include "dos_name.h"

#include "pack_util.h"
#include "settings_block.h"

#include <cstring>

#include "archive/extract.h"
#include "platform/dos_rules.h"
#include "catalogue/messages.h"

namespace pack {

static bool names_a_driver_device(const std::string& part) {
    // Only the base counts, since DOS takes a device name for the device whatever extension
    // follows: "emmxxxx0.txt" is compared as "EMMXXXX0".
    std::string base = part.substr(0, part.find('.'));
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The names lie end to end, each closed by a NUL, and an empty name ends the list.
    for (const char* device = DOS_DRIVER_DEVICE_NAMES; *device != '\0';
         device += std::strlen(device) + 1)
        if (base == device)
            return true;
    return false;
}

static std::string part_problem(const std::string& part, bool upper_case_only) {
    if (part.empty())
        return "an empty name part";
    if (part == "." || part == "..")
        return "a '" + part + "' part";
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    // The cut is at the first dot, so "A.B.C" leaves "B.C" as extension and is refused for its
    // second dot. "README" passes without an extension, while "README." fails because its dot has
    // nothing behind it.
    if (base.empty() || base.size() > DOS_BASE_NAME_MAX || ext.size() > DOS_EXTENSION_MAX ||
        ext.find('.') != std::string::npos || (dot != std::string::npos && ext.empty()))
        return "part '" + printable(part) + "' is not a DOS 8.3 name";
    // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones. A NUL
    // inside the name is refused here as well, so the c_str() passed on later covers the whole
    // name.
    for (unsigned char c : part) {
        if (c == '.')
            continue;
        // ASCII only: the host cannot create other bytes as the DOS names
        // the installer asks for, so both targets would install different files.
        if (c < ' ' || c >= 0x7F)
            return "part '" + printable(part) +
                   "' holds a control character or a byte outside ASCII";
        if (dos_name_byte_refused(c))
            return "part '" + printable(part) + "' holds a character DOS refuses";
        if (upper_case_only && c >= 'a' && c <= 'z')
            return "part '" + printable(part) + "' is not upper case";
    }
    if (names_a_driver_device(part))
        return "part '" + printable(part) +
               "' names a device of a driver DOS usually loads (EMMXXXX0, XMSXXXX0, MSCD001, "
               "CONFIG$)";
    return "";
}

std::string entry_name_problem(const std::string& name, bool upper_case_only) {
    if (name.empty())
        return "an empty name";
    if (name.size() >= 2 && name[1] == ':')
        return "a drive";
    if (name[0] == '\\' || name[0] == '/')
        return "a leading backslash";
    size_t start = 0;
    for (;;) {
        // Without a further backslash end is npos, and substr cuts the oversized count down to the
        // rest. "SUB\" and "A\\B" each yield an empty part, which is refused.
        size_t end = name.find('\\', start);
        std::string problem = part_problem(name.substr(start, end - start), upper_case_only);
        if (!problem.empty())
            return problem;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The installer's own verdict has the last word, so that nothing the
    // packer writes is refused at install time.
    if (!entry_name_is_safe(name.c_str()))
        return "a part names a DOS device (CON, NUL, AUX, PRN, COMn, LPTn, CLOCK$)";
    return "";
}

std::string default_install_path() {
    return msg(MSG_DEFAULT_PATH);
}

// An image without a settings record and one whose record raises Failure both fall through to the
// catalogue's path.
std::string default_install_path(const std::vector<uint8_t>& load_image) {
    try {
        std::optional<size_t> at = find_settings(load_image, load_image.size());
        if (at)
            return decompose_settings(settings_at(load_image, *at)).default_path;
    } catch (const Failure&) {
        // A damaged record: the catalogue's path is as good a guess.
    }
    return default_install_path();
}

std::string dos_path_problem(const std::string& name, const std::string& install_path) {
    size_t last = name.rfind('\\');
    // The install directory itself without its backslash, or it with the
    // entry's subdirectories.
    std::string directory = install_path.substr(0, install_path.size() - 1);
    if (last != std::string::npos)
        directory = install_path + name.substr(0, last);
    // The file's own name is not counted: "SUB\FILE.TXT" under "C:\GAMES\" measures
    // "C:\GAMES\SUB", 12 characters. A length equal to the limit still passes.
    if (directory.size() <= DOS_DIRECTORY_MAX)
        return "";
    return "its directory " + directory + " would be " + std::to_string(directory.size()) +
           " characters, DOS takes at most " + std::to_string(DOS_DIRECTORY_MAX);
}

// Converts without checking: a leading slash stays as a leading backslash and bytes outside a-z
// are kept, so the result still has to pass entry_name_problem.
std::string entry_name_from_host(const std::string& relative) {
    std::string name;
    for (char c : relative) {
        if (c == '/')
            c = '\\';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        name += c;
    }
    return name;
}

} // namespace pack
