// The keyboard: the BIOS type-ahead buffer in its data area (16 words at
// 0040:001E, head and tail offsets at 0040:001A and 0040:001C, empty when
// they are equal), the BIOS read-key service (interrupt 16h/00h) and DOS
// direct console input (interrupt 21h/07h).
//
// Keys enter the buffer only as the keyboard interrupt would put them there:
// type_ahead, or the key source when the program waits on an empty buffer.
// The installer's flush (tail copied to head) therefore works on the same
// words it works on in real mode.
#include "host_internal.h"
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

static host::KeySource key_source;
static std::function<void()> wait_hook;
// DOS's pending scan code of an extended key: returned by the next direct
// console input without touching the BIOS buffer.
static bool scan_code_held;
static uint8_t held_scan_code;

static uint16_t next_slot(uint16_t slot) {
    slot = static_cast<uint16_t>(slot + 2);
    return slot >= BDA_KEYBOARD_BUFFER_END ? static_cast<uint16_t>(BDA_KEYBOARD_BUFFER) : slot;
}

// The keyboard interrupt's store: a full buffer drops the key (the BIOS
// beeps instead).
static void buffer_put(uint16_t key) {
    uint16_t tail = far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL);
    uint16_t next = next_slot(tail);
    if (next == far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD)) {
        return;
    }
    far_poke16(BDA_SEGMENT, tail, key);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_TAIL, next);
}

static bool buffer_empty() {
    return far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD) == far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL);
}

void keyboard_power_on() {
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_HEAD, BDA_KEYBOARD_BUFFER);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_TAIL, BDA_KEYBOARD_BUFFER);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_START, BDA_KEYBOARD_BUFFER);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_END, BDA_KEYBOARD_BUFFER_END);
    scan_code_held = false;
    held_scan_code = 0;
    key_source = nullptr;
    wait_hook = nullptr;
}

uint16_t bios_read_key(void) {
    host_clock_poll();
    if (buffer_empty()) {
        if (wait_hook) {
            wait_hook();
        }
        uint16_t key = 0;
        if (!key_source || !key_source(key)) {
            machine_stop(3);
        }
        buffer_put(key);
    }
    uint16_t head = far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD);
    uint16_t key = far_peek16(BDA_SEGMENT, head);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_HEAD, next_slot(head));
    return key;
}

uint8_t dos_read_char(void) {
    if (scan_code_held) {
        scan_code_held = false;
        return held_scan_code;
    }
    uint16_t key = bios_read_key();
    uint8_t character = static_cast<uint8_t>(key);
    uint8_t scan_code = static_cast<uint8_t>(key >> 8);
    // 0xE0 is an enhanced keyboard's grey key only with a scan code; with
    // none it is the character typed on the numeric pad (Alt+224).
    if (character == 0 || (character == 0xE0 && scan_code != 0)) {
        scan_code_held = true;
        held_scan_code = scan_code;
        return 0;
    }
    return character;
}

namespace host {

void set_key_source(KeySource source) {
    key_source = std::move(source);
}

void set_wait_hook(std::function<void()> hook) {
    wait_hook = std::move(hook);
}

void type_ahead(uint16_t key) {
    buffer_put(key);
}

} // namespace host
