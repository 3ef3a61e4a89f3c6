// The printer BIOS: INT 17h (print, initialise, status) over the parallel adapters the data
// area lists, and INT 05h, the print-screen routine.
#include <algorithm>
#include <string>

#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/port_map.h"
#include "pc/sim/devices/printer.h"

namespace sim {

// ---- INT 17h -------------------------------------------------------------------------------

namespace {

constexpr uint16_t LPT_PORT_COUNT = 3;
constexpr uint8_t STATUS_TO_AH_INVERT = PRINTER_STATUS_NOT_ACK | PRINTER_STATUS_NOT_ERROR;
constexpr uint8_t AH_STATUS_BITS = 0xF8;

// The AT BIOS polls the status port 4 x 65,536 times for each unit of the data area's
// time-out byte before it gives up; each poll is an ISA I/O cycle.
constexpr uint64_t PRINTER_TIMEOUT_UNIT_NS = 4 * 65'536 * ISA_IO_ACCESS_NS;
// A time-out byte of 0 counts as 256: the BIOS's loop decrements before it tests.
constexpr unsigned PRINTER_TIMEOUT_ZERO_UNITS = 256;
// The BIOS holds /INIT low with a counted delay, longer than the 50 us a printer needs.
constexpr uint64_t PRINTER_INIT_PULSE_NS = 100 * NS_PER_US;

uint8_t bios_status(uint8_t status_port) { return uint8_t((status_port ^ STATUS_TO_AH_INVERT) & AH_STATUS_BITS); }

// INT 17h 00h: wait for the printer to be ready, then strobe the byte out.
uint8_t print_byte(Machine& m, unsigned lpt, uint16_t base, uint8_t byte) {
    const uint16_t status_port = uint16_t(base + 1), control_port = uint16_t(base + 2);
    const uint8_t timeout = m.load<uint8_t>(BDA_ADDR(lpt_timeout) + lpt);
    const uint64_t deadline = m.now_ns() + (timeout ? timeout : PRINTER_TIMEOUT_ZERO_UNITS) * PRINTER_TIMEOUT_UNIT_NS;
    m.port_out(base, byte);
    for (;;) {
        const uint8_t status = m.port_in(status_port);
        if (status & PRINTER_STATUS_NOT_BUSY) break;
        if (m.now_ns() >= deadline) {
            m.trace().event(m.now_ns(), "printer LPT%u time-out, status %02Xh", lpt + 1, status);
            return uint8_t(bios_status(status) | PRINTER_AH_TIMEOUT);
        }
        // Polls between now and the printer's next change would all read busy: skip them.
        const uint64_t change = port_device(status_port) == PortDevice::Printer
                                    ? m.printer().next_status_change_ns(m.now_ns())
                                    : UINT64_MAX;
        m.advance(std::min(change, deadline) - m.now_ns());
    }
    m.port_out(control_port, PRINTER_CONTROL_IDLE | PRINTER_CONTROL_STROBE);
    m.port_out(control_port, PRINTER_CONTROL_IDLE);
    return bios_status(m.port_in(status_port));
}

// INT 17h 01h: pulse /INIT.
uint8_t initialise(Machine& m, uint16_t base) {
    const uint16_t control_port = uint16_t(base + 2);
    m.port_out(control_port, PRINTER_CONTROL_IDLE & ~PRINTER_CONTROL_NOT_INIT);
    m.advance(PRINTER_INIT_PULSE_NS);
    m.port_out(control_port, PRINTER_CONTROL_IDLE);
    return bios_status(m.port_in(uint16_t(base + 1)));
}

}  // namespace

// The flags come back as the caller's: the BIOS returns through IRET and reports in AH.
void printer_bios_service(Machine& m, pc::Regs& regs) {
    const unsigned lpt = regs.dx;
    if (lpt >= LPT_PORT_COUNT) return;
    const uint16_t base = m.load<uint16_t>(BDA_ADDR(lpt_port) + 2 * lpt);
    if (base == 0) return;  // no adapter listed: the IBM BIOS returns at once, AH as it came
    uint8_t ah;
    switch (regs.ah()) {
    case 0x00: ah = print_byte(m, lpt, base, regs.al()); break;
    case 0x01: ah = initialise(m, base); break;
    case 0x02: ah = bios_status(m.port_in(uint16_t(base + 1))); break;
    default: return;
    }
    regs.ax = pc::Regs::pair(ah, regs.al());
}

// ---- INT 05h -------------------------------------------------------------------------------

namespace {
constexpr uint8_t PRINT_SCREEN_DONE = 0x00;
constexpr uint8_t PRINT_SCREEN_BUSY = 0x01;
constexpr uint8_t PRINT_SCREEN_ERROR = 0xFF;
}  // namespace

// The active text page, row by row through INT 17h to LPT1, as the PC BIOS prints it: a
// CR LF first so the print head starts a fresh line, every cell of a row (trailing blanks
// too, NUL as a blank), CR LF after each row. The first byte the printer refuses ends it
// with status FFh.
void print_screen_service(Machine& m) {
    // A print screen asked for while one runs is ignored.
    if (m.load<uint8_t>(PRINT_SCREEN_STATUS) == PRINT_SCREEN_BUSY) return;
    if (m.load<uint16_t>(BDA_ADDR(lpt_port)) == 0) {
        m.store<uint8_t>(PRINT_SCREEN_STATUS, PRINT_SCREEN_ERROR);
        m.trace().event(m.now_ns(), "print screen: no printer port");
        return;
    }
    m.store<uint8_t>(PRINT_SCREEN_STATUS, PRINT_SCREEN_BUSY);

    const unsigned columns = m.load<uint16_t>(BDA_ADDR(video_columns));
    const unsigned rows = m.load<uint8_t>(BDA_ADDR(video_rows)) + 1u;
    const uint32_t page = m.video_base() + m.load<uint16_t>(BDA_ADDR(video_page_start));
    std::string text = "\r\n";
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned col = 0; col < columns; ++col) {
            const char c = char(m.load<uint8_t>(page + (row * columns + col) * 2));
            text += c == '\0' ? ' ' : c;
        }
        text += "\r\n";
    }

    for (const char c : text) {
        pc::Regs regs;
        regs.ax = pc::Regs::pair(0x00, uint8_t(c));
        regs.dx = 0;
        m.software_interrupt(0x17, regs);
        if (regs.ah() & PRINTER_AH_REFUSED) {
            m.store<uint8_t>(PRINT_SCREEN_STATUS, PRINT_SCREEN_ERROR);
            m.trace().event(m.now_ns(), "print screen: printer refused a byte, status %02Xh", regs.ah());
            return;
        }
    }
    m.store<uint8_t>(PRINT_SCREEN_STATUS, PRINT_SCREEN_DONE);
}

}  // namespace sim
