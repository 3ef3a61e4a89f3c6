// DOS as the simulated PC's program sees it: the kernel's data in low memory (list of
// lists, system file table, InDOS flag), the memory control block chain whose free blocks
// are the far heap, this program's process prefix with its handle table, and the INT 21h
// services the library calls directly. Files are host files named as DOS would name them.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace sim {

class Machine;

// The DOS services' interrupt, and the functions that are asked for outside DOS's own
// table (dos.cpp, which names the others by their handlers): a write, which the card's BIOS
// code is watched for (card_bios.h), and the memory blocks the seam's far heap is made of.
constexpr uint8_t DOS_INTERRUPT = 0x21;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_ALLOCATE = 0x48;
constexpr uint8_t DOS_FREE = 0x49;

// DOS error codes: AX when a function returns with carry set.
constexpr uint16_t DOS_ERROR_INVALID_FUNCTION = 0x01;
constexpr uint16_t DOS_ERROR_FILE_NOT_FOUND = 0x02;
constexpr uint16_t DOS_ERROR_PATH_NOT_FOUND = 0x03;
constexpr uint16_t DOS_ERROR_TOO_MANY_OPEN_FILES = 0x04;
constexpr uint16_t DOS_ERROR_ACCESS_DENIED = 0x05;
constexpr uint16_t DOS_ERROR_INVALID_HANDLE = 0x06;
constexpr uint16_t DOS_ERROR_MCB_DESTROYED = 0x07;
constexpr uint16_t DOS_ERROR_INSUFFICIENT_MEMORY = 0x08;
constexpr uint16_t DOS_ERROR_INVALID_BLOCK = 0x09;
constexpr uint16_t DOS_ERROR_INVALID_ACCESS_CODE = 0x0C;
constexpr uint16_t DOS_ERROR_NOT_READY = 0x15;
constexpr uint16_t DOS_ERROR_PAPER_OUT = 0x1C;
constexpr uint16_t DOS_ERROR_WRITE_FAULT = 0x1D;
constexpr uint16_t DOS_ERROR_READ_FAULT = 0x1E;
constexpr uint16_t DOS_ERROR_GENERAL_FAILURE = 0x1F;

class Dos {
public:
    // Lays DOS out in memory. The far heap is all free conventional memory, or
    // config.far_heap_bytes when set. The clock starts at the host's local time.
    explicit Dos(Machine& machine);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // INT 21h: AH selects the function; results in the registers as DOS returns them
    // (carry set and AX = error code on failure, carry clear on success). A function this
    // DOS does not have leaves the carry as the caller preset it and AL = 0.
    void service(pc::Regs& regs);

    uint16_t psp_segment() const;

    // INT 29h: AL to the console, as the CON driver's fast output.
    void fast_console_output(pc::Regs& regs);

    // The next file operation (INT 21h 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h) fails with
    // `dos_error` before it touches any file or device; once.
    void fail_next_file_operation(uint16_t dos_error);
    // INT 21h calls made while a critical error waited for its handler, other than the
    // character I/O (01h-0Ch), the version (30h) and the extended error (59h) that DOS
    // allows there: MS-DOS would take any other as the handler having given up, and run it
    // on the stack of the call that failed. Each is also traced.
    uint32_t calls_during_critical_error() const;

    // Sets the date DOS's clock keeps; false, and nothing changed, for a date outside
    // 1980-01-01..2099-12-31 or one the calendar does not have.
    bool set_date(uint16_t year, uint8_t month, uint8_t day);

private:
    struct Impl;
    Machine& machine_;
    Impl* impl_;
};

}  // namespace sim
