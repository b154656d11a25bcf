// File handles, directories, drives and free space (int 21h).
#include "platform.h"
#include "regs.h"

// AH = function, DS:DX = path; the handle (AX) or -1.
static int16_t path_call(uint16_t ax, const char* path, uint16_t cx) {
    Regs regs;
    regs_init(&regs);
    regs.ax = ax;
    regs.cx = cx;
    regs.dx = static_cast<uint16_t>(reinterpret_cast<uint32_t>(path));
    return dos_call(&regs) ? static_cast<int16_t>(regs.ax) : -1;
}

int16_t dos_open_read(const char* path) {
    return path_call(0x3D00, path, 0);
}

// IOCTL "get device information" (4400h): bit 7 of DX is set for a
// character device.
static bool is_device(int16_t handle) {
    Regs regs;
    regs_init(&regs);
    regs.ax = 0x4400;
    regs.bx = static_cast<uint16_t>(handle);
    return dos_call(&regs) && (regs.dx & 0x80) != 0;
}

// A name DOS takes for a device (CON, or a loaded driver's such as EMM386's
// EMMXXXX0, whatever the extension) opens the device instead of a file:
// closed again, it is a name that cannot be created, and nothing is sent
// to the device.
int16_t dos_create(const char* path) {
    int16_t handle = path_call(0x3C00, path, 0);
    if (handle >= 0 && is_device(handle)) {
        dos_close(handle);
        return -1;
    }
    return handle;
}

int16_t dos_delete(const char* path) {
    return path_call(0x4100, path, 0) < 0 ? -1 : 0;
}

int16_t dos_mkdir(const char* path) {
    return path_call(0x3900, path, 0) < 0 ? -1 : 0;
}

int16_t dos_chdir(const char* path) {
    return path_call(0x3B00, path, 0) < 0 ? -1 : 0;
}

// Read (3Fh) or write (40h) at DS:DX = segment:offset; the count done.
static uint16_t transfer(uint8_t function, int16_t handle, uint16_t segment, uint16_t offset,
                         uint16_t count) {
    Regs regs;
    regs_init(&regs);
    regs.ah = function;
    regs.bx = static_cast<uint16_t>(handle);
    regs.cx = count;
    regs.dx = offset;
    regs.ds = segment;
    return dos_call(&regs) ? regs.ax : 0;
}

static uint16_t near_offset(const void* buffer) {
    return static_cast<uint16_t>(reinterpret_cast<uint32_t>(buffer));
}

uint16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
    return transfer(0x3F, handle, data_segment, near_offset(buffer), count);
}

uint16_t dos_read_far(int16_t handle, uint16_t segment, uint16_t count) {
    return transfer(0x3F, handle, segment, 0, count);
}

uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count) {
    return transfer(0x40, handle, data_segment, near_offset(buffer), count);
}

uint16_t dos_write_far(int16_t handle, uint16_t segment, uint16_t count) {
    return transfer(0x40, handle, segment, 0, count);
}

int32_t dos_seek(int16_t handle, int32_t offset, uint8_t whence) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x42;
    regs.al = whence;
    regs.bx = static_cast<uint16_t>(handle);
    regs.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    regs.dx = static_cast<uint16_t>(offset);
    if (!dos_call(&regs)) {
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(regs.dx) << 16 | regs.ax);
}

void dos_close(int16_t handle) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x3E;
    regs.bx = static_cast<uint16_t>(handle);
    dos_call(&regs);
}

uint16_t dos_get_drive(void) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x19;
    dos_call(&regs);
    return static_cast<uint16_t>(regs.al + 1);
}

void dos_set_drive(uint16_t drive) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x0E;
    regs.dl = static_cast<uint8_t>(drive - 1);
    dos_call(&regs);
}

uint32_t dos_free_bytes(void) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x36; // DL = 0: the current drive
    dos_call(&regs);
    if (regs.ax == 0xFFFF) {
        return 0;
    }
    // AX sectors per cluster, BX free clusters, CX bytes per sector.
    return static_cast<uint32_t>(regs.ax) * regs.cx * regs.bx;
}
