// The small services under the library: printer port 0, vectors, DOS flags, block files.
#include "textwin/bios_services.h"

#include <string.h>

#include "textwin/dos_call.h"

namespace {

constexpr uint8_t INT_PRINTER = 0x17;
constexpr uint16_t PRINTER_PORT_FIRST = 0;  // DX: index into the data area's port table

// The adapter at 0x3BC. Status bit 7 is the inverted BUSY line; control 0x0C keeps the
// printer selected and out of reset, 0x0D adds the strobe.
constexpr uint16_t LPT_DATA_PORT = 0x3BC;
constexpr uint16_t LPT_STATUS_PORT = 0x3BD;
constexpr uint16_t LPT_CONTROL_PORT = 0x3BE;
constexpr uint8_t LPT_STATUS_NOT_BUSY = 0x80;
constexpr uint8_t LPT_CONTROL_STROBE = 0x0D;
constexpr uint8_t LPT_CONTROL_IDLE = 0x0C;

constexpr uint8_t DOS_OPEN_READ = 0x00;
constexpr uint16_t DOS_ATTRIBUTES_NORMAL = 0x0000;
constexpr int16_t DOS_ERROR_NO_MEMORY = 8;
constexpr int16_t FILE_NOTHING_WRITTEN = 10;

uint8_t low(int16_t value) { return static_cast<uint8_t>(value); }

// The first port's status byte in the high byte, as the library's printer results give it.
uint16_t first_printer(uint8_t service, uint8_t character) {
    return pc::Regs::pair(printer_service(service, character, PRINTER_PORT_FIRST), 0);
}

pc::Regs with_al(uint8_t al) {
    pc::Regs regs;
    regs.ax = al;
    return regs;
}

// DOS takes a file name at DS:DX; a near string is first copied into a far block of its own.
pc::FarPtr far_name(const char* name) {
    const uint16_t bytes = static_cast<uint16_t>(strlen(name) + 1);
    const pc::FarPtr copy = pc::far_alloc(bytes);
    if (!pc::is_null(copy)) pc::far_write(copy, name, bytes);
    return copy;
}

// Opens (DOS_OPEN) or creates (DOS_CREATE) the named file. Returns 0 and the handle, or
// the DOS error code.
int16_t open_file(uint8_t function, uint8_t al, uint16_t cx, const char* name, uint16_t& handle) {
    const pc::FarPtr name_block = far_name(name);
    if (pc::is_null(name_block)) return DOS_ERROR_NO_MEMORY;
    pc::Regs regs = with_al(al);
    regs.cx = cx;
    regs.ds = name_block.seg;
    regs.dx = name_block.off;
    regs = dos_call(function, regs);
    pc::far_free(name_block);
    if (regs.carry()) return static_cast<int16_t>(regs.ax);
    handle = regs.ax;
    return 0;
}

// One read or write of the block on an open handle, which is closed afterwards.
pc::Regs transfer_and_close(uint8_t function, uint16_t handle, pc::FarPtr block,
                            uint16_t length) {
    pc::Regs regs;
    regs.bx = handle;
    regs.cx = length;
    regs.ds = block.seg;
    regs.dx = block.off;
    regs = dos_call(function, regs);
    pc::Regs close;
    close.bx = handle;
    dos_call(DOS_CLOSE, close);
    return regs;
}

}  // namespace

uint8_t printer_service(uint8_t service, uint8_t character, uint16_t port_index) {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(service, character);
    regs.dx = port_index;
    pc::intcall(INT_PRINTER, regs, regs);
    return regs.ah();
}

uint16_t lpt_status() { return static_cast<uint16_t>(first_printer(PRINTER_STATUS, 0) & LPT_REFUSED); }

uint16_t lpt_init() { return first_printer(PRINTER_INIT, 0); }

uint16_t lpt_put(int16_t character) {
    return static_cast<uint16_t>(first_printer(PRINTER_PUT, low(character)) | low(character));
}

void lpt_put_direct(int16_t character) {
    pc::port_out8(LPT_DATA_PORT, low(character));
    while ((pc::port_in8(LPT_STATUS_PORT) & LPT_STATUS_NOT_BUSY) == 0) {
    }
    pc::port_out8(LPT_CONTROL_PORT, LPT_CONTROL_STROBE);
    pc::port_out8(LPT_CONTROL_PORT, LPT_CONTROL_IDLE);
}

int16_t set_handle_count(uint16_t handles) {
    pc::Regs regs;
    regs.bx = handles;
    regs = dos_call(DOS_SET_HANDLE_COUNT, regs);
    return regs.carry() ? static_cast<int16_t>(regs.ax) : 0;
}

pc::FarPtr get_vector(int16_t number) {
    const pc::Regs regs = dos_call(DOS_GET_VECTOR, with_al(low(number)));
    return pc::far_ptr(regs.es, regs.bx);
}

void set_vector(int16_t number, pc::FarPtr handler) {
    pc::Regs regs = with_al(low(number));
    regs.ds = handler.seg;
    regs.dx = handler.off;
    dos_call(DOS_SET_VECTOR, regs);
}

pc::FarPtr make_far(uint16_t offset, uint16_t segment) { return pc::far_ptr(segment, offset); }

pc::FarPtr critical_flag_address() {
    const pc::Regs regs = dos_call(DOS_INDOS_ADDRESS);
    // DOS 3 keeps its critical-error flag in the byte just before InDOS.
    return pc::far_ptr(regs.es, static_cast<uint16_t>(regs.bx - 1));
}

int16_t file_write_block(const char* name, pc::FarPtr block, uint16_t length) {
    uint16_t handle = 0;
    const int16_t error = open_file(DOS_CREATE, 0, DOS_ATTRIBUTES_NORMAL, name, handle);
    if (error != 0) return error;
    const pc::Regs written = transfer_and_close(DOS_WRITE, handle, block, length);
    if (written.carry()) return static_cast<int16_t>(written.ax + 1);
    return written.ax == 0 ? FILE_NOTHING_WRITTEN : 0;
}

int16_t file_read_block(const char* name, pc::FarPtr block, uint16_t length) {
    uint16_t handle = 0;
    const int16_t error = open_file(DOS_OPEN, DOS_OPEN_READ, 0, name, handle);
    if (error != 0) return error;
    const pc::Regs read = transfer_and_close(DOS_READ, handle, block, length);
    return read.carry() ? static_cast<int16_t>(read.ax + 1) : 0;
}

int16_t string_is_blank(const char* text) {
    if (text == nullptr) return 1;
    for (; *text != '\0'; ++text)
        if (*text != ' ') return 0;
    return 1;
}
