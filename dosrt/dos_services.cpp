// The INT 21h services of the C library, over the seam's software interrupt.
#include "dosrt/dos_services.h"

#include "pc/dos_functions.h"

namespace dosrt {

namespace {

constexpr uint8_t ATTRIBUTES_GET = 0x00;
constexpr uint8_t IOCTL_GET_DEVICE_INFO = 0x00;
constexpr uint16_t DEVICE_INFO_IS_DEVICE = 0x0080;
constexpr uint16_t ATTRIBUTES_NORMAL = 0x0000;

pc::Regs call(uint8_t function, uint8_t al, pc::Regs regs = pc::Regs{}) {
    regs.ax = pc::Regs::pair(function, al);
    pc::intcall(DOS_INTERRUPT, regs, regs);
    return regs;
}

int16_t result(const pc::Regs& regs) { return regs.carry() ? int16_t(-int16_t(regs.ax)) : int16_t(regs.ax); }

pc::Regs with_name(const char* name) {
    pc::Regs regs;
    const pc::FarPtr at = near_far(name);
    regs.ds = at.seg;
    regs.dx = at.off;
    return regs;
}

int32_t transfer(uint8_t function, int16_t handle, pc::FarPtr buffer, uint16_t bytes) {
    pc::Regs regs;
    regs.ds = buffer.seg;
    regs.dx = buffer.off;
    regs.bx = uint16_t(handle);
    regs.cx = bytes;
    regs = call(function, 0, regs);
    return regs.carry() ? -int32_t(regs.ax) : int32_t(regs.ax);
}

// Whole pieces of 32 KB: each fits its segment wherever far_block_at puts it.
constexpr uint32_t FAR_PIECE_BYTES = 0x8000;

int32_t transfer_far(uint8_t function, int16_t handle, pc::FarPtr block, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes) {
        const uint32_t piece = bytes - done < FAR_PIECE_BYTES ? bytes - done : FAR_PIECE_BYTES;
        const int32_t n = transfer(function, handle, pc::far_block_at(block, done), uint16_t(piece));
        if (n < 0) return done == 0 ? n : int32_t(done);
        done += uint32_t(n);
        if (uint32_t(n) < piece) break;
    }
    return int32_t(done);
}

}  // namespace

int16_t dos_open(const char* name, DosAccess access) { return result(call(DOS_OPEN, uint8_t(access), with_name(name))); }

int16_t dos_create(const char* name) {
    pc::Regs regs = with_name(name);
    regs.cx = ATTRIBUTES_NORMAL;
    return result(call(DOS_CREATE, 0, regs));
}

int16_t dos_create_new(const char* name) {
    pc::Regs regs = with_name(name);
    regs.cx = ATTRIBUTES_NORMAL;
    return result(call(DOS_CREATE_NEW, 0, regs));
}

int16_t dos_close(int16_t handle) {
    pc::Regs regs;
    regs.bx = uint16_t(handle);
    return result(call(DOS_CLOSE, 0, regs)) < 0 ? -1 : 0;
}

int32_t dos_read(int16_t handle, void* buffer, uint16_t bytes) {
    return transfer(DOS_READ, handle, near_far(buffer), bytes);
}

int32_t dos_write(int16_t handle, const void* buffer, uint16_t bytes) {
    return transfer(DOS_WRITE, handle, near_far(buffer), bytes);
}

int32_t dos_read_far(int16_t handle, pc::FarPtr block, uint32_t bytes) {
    return transfer_far(DOS_READ, handle, block, bytes);
}

int32_t dos_write_far(int16_t handle, pc::FarPtr block, uint32_t bytes) {
    return transfer_far(DOS_WRITE, handle, block, bytes);
}

int32_t dos_seek(int16_t handle, int32_t offset, DosSeek from) {
    pc::Regs regs;
    regs.bx = uint16_t(handle);
    regs.cx = uint16_t(uint32_t(offset) >> 16);
    regs.dx = uint16_t(offset);
    regs = call(DOS_SEEK, uint8_t(from), regs);
    if (regs.carry()) return -int32_t(regs.ax);
    return int32_t((uint32_t(regs.dx) << 16) | regs.ax);
}

int16_t dos_delete(const char* name) { return result(call(DOS_DELETE, 0, with_name(name))) < 0 ? -1 : 0; }

int16_t dos_rename(const char* from, const char* to) {
    pc::Regs regs = with_name(from);
    const pc::FarPtr new_name = near_far(to);
    regs.es = new_name.seg;
    regs.di = new_name.off;
    return result(call(DOS_RENAME, 0, regs)) < 0 ? -1 : 0;
}

bool dos_is_device(int16_t handle) {
    pc::Regs regs;
    regs.bx = uint16_t(handle);
    regs = call(DOS_IOCTL, IOCTL_GET_DEVICE_INFO, regs);
    return !regs.carry() && (regs.dx & DEVICE_INFO_IS_DEVICE) != 0;
}

int32_t dos_attributes(const char* name) {
    const pc::Regs regs = call(DOS_ATTRIBUTES, ATTRIBUTES_GET, with_name(name));
    return regs.carry() ? -int32_t(regs.ax) : int32_t(regs.cx);
}

// A DOS before 3.3 does not know the call and returns with the carry as it was, clear: the
// close that follows writes the file out there.
int16_t dos_commit(int16_t handle) {
    pc::Regs regs;
    regs.bx = uint16_t(handle);
    return result(call(DOS_COMMIT, 0, regs)) < 0 ? -1 : 0;
}

void dos_terminate(uint8_t code) {
    call(DOS_TERMINATE, code);
    __builtin_unreachable();
}

}  // namespace dosrt
