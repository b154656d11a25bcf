// Binary streams of the run-time library, as thin as the installer needs
// them: every write goes straight to DOS, so a full disk shows up at the
// write that came up short rather than at a later, unchecked flush.
#include "platform.h"

struct Stream {
    int16_t handle;
};

enum { MAX_STREAMS = 4 };
static Stream streams[MAX_STREAMS] = {{-1}, {-1}, {-1}, {-1}};

Stream* stream_open(const char* path, const char* mode) {
    Stream* free_slot = nullptr;
    for (Stream& stream : streams) {
        if (stream.handle < 0) {
            free_slot = &stream;
            break;
        }
    }
    if (free_slot == nullptr) {
        return nullptr;
    }
    int16_t handle = mode[0] == 'w' ? dos_create(path) : dos_open_read(path);
    if (handle < 0) {
        return nullptr;
    }
    free_slot->handle = handle;
    return free_slot;
}

uint16_t stream_write(Stream* stream, const void* buffer, uint16_t count) {
    return count == 0 ? 0 : dos_write(stream->handle, buffer, count);
}

uint16_t stream_write_far(Stream* stream, uint16_t segment, uint16_t count) {
    return count == 0 ? 0 : dos_write_far(stream->handle, segment, count);
}

void stream_close(Stream* stream) {
    dos_close(stream->handle);
    stream->handle = -1;
}

void stream_close_all(void) {
    for (Stream& stream : streams) {
        if (stream.handle >= 0) {
            stream_close(&stream);
        }
    }
}
