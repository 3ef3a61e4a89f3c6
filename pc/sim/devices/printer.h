// The parallel printer on LPT1 (I/O 0x3BC-0x3BE): data latch, status and control ports as
// the printer adapter has them, the printer behind it writing into TARNWICK_SIM_PRINTER.
// Absent when that setting is unset: the BIOS data area then lists no printer port.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/sim/board/timing.h"

namespace sim {

constexpr uint16_t LPT1_DATA_PORT = 0x3BC;
constexpr uint16_t LPT1_STATUS_PORT = 0x3BD;
constexpr uint16_t LPT1_CONTROL_PORT = 0x3BE;

// Status port (0x3BD). The adapter's low three bits read 1.
constexpr uint8_t PRINTER_STATUS_NOT_BUSY = 0x80;
constexpr uint8_t PRINTER_STATUS_NOT_ACK = 0x40;
constexpr uint8_t PRINTER_STATUS_PAPER_OUT = 0x20;
constexpr uint8_t PRINTER_STATUS_SELECTED = 0x10;
constexpr uint8_t PRINTER_STATUS_NOT_ERROR = 0x08;
constexpr uint8_t PRINTER_STATUS_UNUSED = 0x07;

// Control port (0x3BE): a latch of five bits, read back with the upper three bits 1.
constexpr uint8_t PRINTER_CONTROL_STROBE = 0x01;
constexpr uint8_t PRINTER_CONTROL_AUTOFEED = 0x02;
constexpr uint8_t PRINTER_CONTROL_NOT_INIT = 0x04;
constexpr uint8_t PRINTER_CONTROL_SELECT_IN = 0x08;
constexpr uint8_t PRINTER_CONTROL_IRQ_ENABLE = 0x10;
constexpr uint8_t PRINTER_CONTROL_LATCH_BITS = 0x1F;
// What POST leaves in the control latch: /INIT released, the printer selected.
constexpr uint8_t PRINTER_CONTROL_IDLE = PRINTER_CONTROL_NOT_INIT | PRINTER_CONTROL_SELECT_IN;

// INT 17h's status in AH: the status port with /ACK and /ERROR turned the right way up
// (AH = (status XOR 48h) AND F8h), bit 0 the BIOS's own time-out.
constexpr uint8_t PRINTER_AH_TIMEOUT = 0x01;
constexpr uint8_t PRINTER_AH_IO_ERROR = 0x08;
constexpr uint8_t PRINTER_AH_SELECTED = 0x10;
constexpr uint8_t PRINTER_AH_PAPER_OUT = 0x20;
constexpr uint8_t PRINTER_AH_ACK = 0x40;
constexpr uint8_t PRINTER_AH_NOT_BUSY = 0x80;
// Any of these after INT 17h 00h: the byte did not reach the paper.
constexpr uint8_t PRINTER_AH_REFUSED = PRINTER_AH_TIMEOUT | PRINTER_AH_IO_ERROR | PRINTER_AH_PAPER_OUT;

// A dot-matrix printer's input buffer takes a byte in a few microseconds: BUSY from the
// end of the strobe until it has, then /ACK low for the Centronics pulse width.
constexpr uint64_t PRINTER_BUSY_NS = 6 * NS_PER_US;
constexpr uint64_t PRINTER_ACK_NS = 5 * NS_PER_US;

// Conditions of the printer a test (or a person) can make hold. Each drives one status
// line; while any holds, or /INIT is low, the printer takes no byte from a strobe.
enum class PrinterCondition : uint8_t {
    Busy,      // BUSY high: its buffer is full
    PaperOut,  // PE high
    Offline,   // SELECT low: the operator took it off line
    Error,     // /ERROR low
};

class Printer {
public:
    // Appends to `output_path`; empty means no printer. A file that cannot be opened makes
    // a printer that reports an error and is off line; a write to it that fails ends the
    // run (SIM_EXIT_FILE_FAILED).
    explicit Printer(const std::string& output_path);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    bool present() const;
    // The adapter's three ports (port_map.h). With no printer nothing drives them and reads
    // float (0xFF).
    uint8_t port_in(uint16_t port, uint64_t now_ns);
    void port_out(uint16_t port, uint8_t value, uint64_t now_ns);

    void set_condition(PrinterCondition condition, bool holds);
    // True when the output file could not be opened; open_error() says why.
    bool output_failed() const { return output_failed_; }
    const std::string& open_error() const { return open_error_; }
    // The first virtual time after `now_ns` at which the status port may read differently
    // without another port write, or UINT64_MAX when only a condition change or a write
    // can change it. Lets the BIOS's polling loop skip the polls that would read the same.
    uint64_t next_status_change_ns(uint64_t now_ns) const;

private:
    bool holds(PrinterCondition condition) const;
    bool busy(uint64_t now_ns) const;
    uint8_t status(uint64_t now_ns) const;
    void take_byte(uint64_t now_ns);

    std::FILE* output_ = nullptr;
    bool present_ = false;
    bool output_failed_ = false;
    std::string output_path_;
    std::string open_error_;
    uint8_t conditions_ = 0;  // bit per PrinterCondition
    uint8_t data_ = 0;
    uint8_t control_ = PRINTER_CONTROL_IDLE;
    uint64_t busy_until_ns_ = 0;
    uint64_t ack_until_ns_ = 0;
};

}  // namespace sim
