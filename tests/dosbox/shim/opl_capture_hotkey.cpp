// LD_PRELOAD shim for DOSBox 0.74 (SDL 1.2): starts its raw OPL capture,
// which only a hotkey (Ctrl+Alt+F7) can start and a headless run has no
// keyboard for. Once the key mapper is up (its first SDL_GetModState call),
// the next SDL_PollEvent calls return the hotkey's key events, one each.
// Built without sanitizers: it runs inside DOSBox.
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

namespace {

// SDL 1.2's keyboard event, as laid out in SDL_events.h and SDL_keyboard.h.
struct Keysym {
    uint8_t scancode;
    int sym;
    int mod;
    uint16_t unicode;
};
struct KeyboardEvent {
    uint8_t type;
    uint8_t which;
    uint8_t state;
    Keysym keysym;
};

enum { KEY_DOWN = 2, KEY_UP = 3 };
enum { SDLK_F7 = 288, SDLK_LCTRL = 306, SDLK_LALT = 308 };
enum { KMOD_LCTRL = 0x0040, KMOD_LALT = 0x0100 };

struct Step {
    uint8_t type;
    int sym;
    int mod;
};
const Step HOTKEY[] = {
    {KEY_DOWN, SDLK_LCTRL, KMOD_LCTRL},
    {KEY_DOWN, SDLK_LALT, KMOD_LCTRL | KMOD_LALT},
    {KEY_DOWN, SDLK_F7, KMOD_LCTRL | KMOD_LALT},
    {KEY_UP, SDLK_F7, KMOD_LCTRL | KMOD_LALT},
    {KEY_UP, SDLK_LALT, KMOD_LCTRL},
    {KEY_UP, SDLK_LCTRL, 0},
};

bool mapper_ready = false;
unsigned next_step = 0;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int SDL_GetModState(void) {
    static auto original = real<int (*)(void)>("SDL_GetModState");
    mapper_ready = true;
    return original();
}

extern "C" int SDL_PollEvent(void* event) {
    static auto original = real<int (*)(void*)>("SDL_PollEvent");
    if (mapper_ready && event != nullptr && next_step < sizeof HOTKEY / sizeof HOTKEY[0]) {
        const Step& step = HOTKEY[next_step++];
        KeyboardEvent key{};
        key.type = step.type;
        key.state = step.type == KEY_DOWN ? 1 : 0;
        key.keysym.sym = step.sym;
        key.keysym.mod = step.mod;
        memcpy(event, &key, sizeof key);
        return 1;
    }
    return original(event);
}
