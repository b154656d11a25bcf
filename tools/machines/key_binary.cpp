/*
 * Turns a key script into the bytes KEYHELP.COM reads. The text is parsed into items first; then a
 * key becomes one 16-bit word and a disk event a record of three, appended to one buffer in script
 * order. A parse failure leaves binary as it was, while a script that is too long is noticed only
 * at the end, with the oversized bytes still in binary.
 */
#include "key_binary.h"

#include "key_script.h"

namespace {

// KEYHELP.COM's room for the script.
const size_t MAX_KEY_BYTES = 4096;

// EVENT and NO_FAULT share a value but not a place: EVENT opens a record, NO_FAULT stands in its
// third word.
enum : uint16_t {
    EVENT = 0xFFFF,
    FAULT = 1,
    READY = 2,
    PROTECT = 3,
    CHANGE_DISK = 4,
    NO_FAULT = 0xFFFF
};

void put16(std::vector<uint8_t>& binary, uint16_t word) {
    binary.push_back(static_cast<uint8_t>(word));
    binary.push_back(static_cast<uint8_t>(word >> 8));
}

void put_event(std::vector<uint8_t>& binary, uint16_t kind, char drive, uint16_t value) {
    put16(binary, EVENT);
    // The drive must be a capital letter: PROTECT on B gives 0301h, stored as 01 03.
    put16(binary, static_cast<uint16_t>(kind << 8 | (drive - 'A')));
    put16(binary, value);
}

} // namespace

bool compile_key_script(const std::string& text, std::vector<uint8_t>& binary, std::string& error) {
    std::vector<keyscript::Item> items;
    if (!keyscript::parse(text, items, error)) {
        return false;
    }
    binary.clear();
    for (const keyscript::Item& item : items) {
        switch (item.kind) {
        case keyscript::ItemKind::KEY:
            put16(binary, item.key);
            break;
        case keyscript::ItemKind::INSERT:
            // Another disk: the directory is the disk shim's to put in place.
            put_event(binary, item.directory.empty() ? READY : CHANGE_DISK, item.drive, 1);
            break;
        case keyscript::ItemKind::EJECT:
            put_event(binary, READY, item.drive, 0);
            break;
        case keyscript::ItemKind::PROTECT:
            put_event(binary, PROTECT, item.drive, 1);
            break;
        case keyscript::ItemKind::UNPROTECT:
            put_event(binary, PROTECT, item.drive, 0);
            break;
        case keyscript::ItemKind::FAULT:
            // The mask keeps a fault code at 00FFh or below, so it cannot read as NO_FAULT.
            put_event(binary, FAULT, item.drive, static_cast<uint16_t>(item.value & 0xFF));
            break;
        case keyscript::ItemKind::FAULT_OFF:
            put_event(binary, FAULT, item.drive, NO_FAULT);
            break;
        case keyscript::ItemKind::TICKS:
            break;
        }
    }
    if (binary.size() > MAX_KEY_BYTES) {
        error = "more keys than KEYHELP.COM holds";
        return false;
    }
    return true;
}
