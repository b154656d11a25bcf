// The simulated PC as a module's code reaches it: the host:: functions it
// calls, each passed on to the runner through the services it handed over.
#include <algorithm>
#include <cstring>

#include "host_machine.h"
#include "modules.h"

namespace {

const HostServices* services;
host::PortListener port_listener;

void hear_port(uint16_t port, uint8_t value, uint64_t clock) {
    port_listener(port, value, clock);
}

} // namespace

void module_attach(const HostServices* host) {
    services = host;
}

size_t module_beep_count() {
    return services->beep_count();
}

void module_error(const std::string& message, char* error, size_t size) {
    if (size == 0) {
        return;
    }
    size_t length = std::min(message.size(), size - 1);
    memcpy(error, message.data(), length);
    error[length] = '\0';
}

uint8_t host::video_mode() {
    return services->video_mode();
}

const uint8_t* host::text_page() {
    return services->text_page();
}

uint16_t host::cursor_shape() {
    return services->cursor_shape();
}

uint16_t host::cursor_position() {
    return services->cursor_position();
}

void host::catch_up_clock() {
    services->catch_up_clock();
}

void host::set_port_listener(PortListener listener) {
    port_listener = std::move(listener);
    services->set_port_listener(port_listener ? hear_port : nullptr);
}

uint64_t host::pit_clocks() {
    return services->pit_clocks();
}
