/*
 * Flattens a parsed key script into two bytes per key, skipping waits and refusing every other
 * kind of event.
 */
#include "key_binary.h"

// KEYHELP.COM's room for the script.
static const size_t MAX_KEY_BYTES = 4096;

#include "key_script.h"

bool compile_key_script(const std::string& text, std::vector<uint8_t>& binary, std::string& error) {
    std::vector<keyscript::Item> items;
    if (!keyscript::parse(text, items, error)) {
        return false;
    }
    binary.clear();
    for (const keyscript::Item& item : items) {
        if (item.kind == keyscript::ItemKind::TICKS) {
            continue;
        }
        if (item.kind != keyscript::ItemKind::KEY) {
            error = "line " + std::to_string(item.line) + ": a machine event DOSBox cannot stage";
            return false;
        }
        // Low byte first: a key of 0x1C0D becomes 0D 1C.
        binary.push_back(static_cast<uint8_t>(item.key));
        binary.push_back(static_cast<uint8_t>(item.key >> 8));
    }
    // At two bytes a key, 2048 keys pass and 2049 fail; binary then still holds them all.
    if (binary.size() > MAX_KEY_BYTES) {
        error = "more keys than KEYHELP.COM holds";
        return false;
    }
    return true;
}
