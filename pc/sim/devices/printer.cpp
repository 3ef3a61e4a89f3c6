// The printer on LPT1 and its parallel adapter's ports.
#include "pc/sim/devices/printer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "pc/sim/host/config.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/host/run_end.h"

namespace sim {

// ---- the printer and its adapter ----------------------------------------------------------

namespace {
constexpr uint8_t FLOATING_BUS = 0xFF;
constexpr uint8_t CONTROL_READBACK_HIGH_BITS = 0xE0;

uint8_t condition_bit(PrinterCondition condition) { return uint8_t(1u << unsigned(condition)); }
}  // namespace

Printer::Printer(const std::string& output_path) : present_(!output_path.empty()), output_path_(output_path) {
    if (!present_) return;
    output_ = open_sim_output(output_path, true, open_error_);
    output_failed_ = output_ == nullptr;
}

Printer::~Printer() {
    if (output_) std::fclose(output_);
}

bool Printer::present() const { return present_; }

void Printer::set_condition(PrinterCondition condition, bool holds) {
    conditions_ = holds ? uint8_t(conditions_ | condition_bit(condition))
                        : uint8_t(conditions_ & ~condition_bit(condition));
}

bool Printer::holds(PrinterCondition condition) const { return (conditions_ & condition_bit(condition)) != 0; }

bool Printer::busy(uint64_t now_ns) const {
    return holds(PrinterCondition::Busy) || (control_ & PRINTER_CONTROL_NOT_INIT) == 0 || now_ns < busy_until_ns_;
}

uint8_t Printer::status(uint64_t now_ns) const {
    const bool acknowledging = now_ns >= busy_until_ns_ && now_ns < ack_until_ns_;
    const bool offline = holds(PrinterCondition::Offline) || output_failed_;
    const bool error = holds(PrinterCondition::Error) || output_failed_;
    uint8_t s = PRINTER_STATUS_UNUSED;
    if (!busy(now_ns)) s |= PRINTER_STATUS_NOT_BUSY;
    if (!acknowledging) s |= PRINTER_STATUS_NOT_ACK;
    if (holds(PrinterCondition::PaperOut)) s |= PRINTER_STATUS_PAPER_OUT;
    if (!offline) s |= PRINTER_STATUS_SELECTED;
    if (!error) s |= PRINTER_STATUS_NOT_ERROR;
    return s;
}

uint64_t Printer::next_status_change_ns(uint64_t now_ns) const {
    if (now_ns < busy_until_ns_) return busy_until_ns_;
    if (now_ns < ack_until_ns_) return ack_until_ns_;
    return UINT64_MAX;
}

uint8_t Printer::port_in(uint16_t port, uint64_t now_ns) {
    if (!present_) return FLOATING_BUS;
    switch (port) {
    case LPT1_DATA_PORT: return data_;
    case LPT1_STATUS_PORT: return status(now_ns);
    case LPT1_CONTROL_PORT: return uint8_t(control_ | CONTROL_READBACK_HIGH_BITS);
    default: return FLOATING_BUS;
    }
}

void Printer::port_out(uint16_t port, uint8_t value, uint64_t now_ns) {
    if (!present_) return;
    if (port == LPT1_DATA_PORT) {
        data_ = value;
    } else if (port == LPT1_CONTROL_PORT) {
        const uint8_t before = control_;
        control_ = uint8_t(value & PRINTER_CONTROL_LATCH_BITS);
        // /INIT going low resets the printer: whatever it was doing with the last byte ends.
        if ((before & PRINTER_CONTROL_NOT_INIT) && !(control_ & PRINTER_CONTROL_NOT_INIT))
            busy_until_ns_ = ack_until_ns_ = 0;
        // The printer latches the data lines at the end of the strobe pulse.
        if ((before & PRINTER_CONTROL_STROBE) && !(control_ & PRINTER_CONTROL_STROBE)) take_byte(now_ns);
    }
    // The status port is an input: a write to it goes nowhere.
}

void Printer::take_byte(uint64_t now_ns) {
    const bool ready = !busy(now_ns) && !holds(PrinterCondition::PaperOut) && !holds(PrinterCondition::Offline) &&
                       !holds(PrinterCondition::Error) && !output_failed_;
    if (!ready) return;
    // Paper the printer took and the file did not keep would be a silent loss: the run ends.
    if (std::fputc(data_, output_) == EOF || std::fflush(output_) != 0)
        end_run(SIM_EXIT_FILE_FAILED, "TARNWICK_SIM_PRINTER: cannot write " + output_path_ + ": " + std::strerror(errno));
    busy_until_ns_ = now_ns + PRINTER_BUSY_NS;
    ack_until_ns_ = busy_until_ns_ + PRINTER_ACK_NS;
}

}  // namespace sim
