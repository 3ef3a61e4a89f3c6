// The board's glue: the memory map, virtual time and IRQ 0, the devices behind the I/O port
// map (port_map.h) and the software-interrupt dispatch of the simulated PC. Power-on and
// the speaker have files of their own beside this one.
#include "pc/sim/board/machine.h"

#include "optionrom/header.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/front_end.h"
#include "pc/sim/board/port_map.h"
#include "pc/sim/board/shadow.h"
#include "pc/sim/board/timing.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/restart/x86_restart.h"
#include <cstdio>
#include <cstdlib>

namespace sim {

// ---- memory map ---------------------------------------------------------------------------

void Machine::record_bus_event(BusEvent::Kind kind, uint32_t address, uint8_t value) {
    bus_log_->push_back(BusEvent{kind, address, value, now_ns_});
}

uint8_t Machine::rom_window_read(uint16_t offset) {
    // Nothing drives an empty slot's data lines: they float high.
    const uint8_t value = rom_ ? rom_->bus_read(offset, *this) : 0xFF;
    log_bus(BusEvent::Kind::RomRead, offset, value);
    return value;
}

uint8_t Machine::inspect8(uint32_t physical) const {
    physical &= MEMORY_BYTES - 1;
    if (in_rom_window(physical)) return rom_ ? rom_->inspect(uint16_t(physical - ROM_WINDOW_BASE), *this) : 0xFF;
    return memory_[physical];
}

// ---- virtual time and IRQ 0 -----------------------------------------------------------------

void Machine::reschedule_irq0() {
    const uint64_t edge = pit_.next_rising_edge(0, pit_clock());
    next_irq0_ns_ = edge == UINT64_MAX ? UINT64_MAX : pit_ns_at_clock(edge);
    schedule_next_event();
}

void Machine::schedule_next_event() {
    next_event_ns_ = next_irq0_ns_;
    if (front_end_) {
        const uint64_t step_end_ns = ((now_ns_ >> FRONT_END_TIME_STEP_SHIFT) + 1) << FRONT_END_TIME_STEP_SHIFT;
        if (step_end_ns < next_event_ns_) next_event_ns_ = step_end_ns;
    }
}

// The clock has reached the next event since `before_ns`: the edges of channel 0 that came
// meanwhile, and the front end's notice when a time step ended.
void Machine::pass_events(uint64_t before_ns) {
    while (now_ns_ >= next_irq0_ns_) {
        pic_.request_irq0();
        const uint64_t edge = pit_.next_rising_edge(0, pit_clocks_at_ns(next_irq0_ns_));
        next_irq0_ns_ = edge == UINT64_MAX ? UINT64_MAX : pit_ns_at_clock(edge);
        if (interrupt_flag_) take_irq0();
    }
    if (front_end_ && (before_ns >> FRONT_END_TIME_STEP_SHIFT) != (now_ns_ >> FRONT_END_TIME_STEP_SHIFT))
        front_end_->time_passed(*this);
    schedule_next_event();
}

void Machine::take_irq0() {
    if (in_tick_service_) return;
    in_tick_service_ = true;
    pic_.acknowledge_irq0();
    // INT 08h: count the tick; at 24 hours the BIOS starts the count again and sets the
    // rollover flag for DOS's clock.
    uint32_t ticks = load<uint32_t>(BDA_ADDR(timer_ticks)) + 1;
    if (ticks >= BIOS_TICKS_PER_DAY) {
        ticks = 0;
        store<uint8_t>(BDA_ADDR(timer_rollover), 1);
    }
    store<uint32_t>(BDA_ADDR(timer_ticks), ticks);
    now_ns_ += TICK_INTERRUPT_NS;
    in_tick_service_ = false;
}

void Machine::set_interrupt_flag(bool enabled) {
    ++activity_;
    interrupt_flag_ = enabled;
    if (enabled && pic_.irq0_requested()) {
        take_irq0();
        schedule_next_event();  // the service routine moved the clock on
    }
}

uint16_t Machine::machine_status_word() const {
    // A 386 reports the extension-type bit (ET, bit 4) set; protected and virtual-8086
    // mode both show PE, since SMSW is not privileged.
    constexpr uint16_t MSW_EXTENSION_TYPE = 0x0010;
    return config_.cpu == CpuMode::Real ? MSW_EXTENSION_TYPE : (MSW_EXTENSION_TYPE | pc::MSW_PROTECTION_ENABLE);
}

// ---- I/O ports ---------------------------------------------------------------------------

uint8_t Machine::port_in(uint16_t port) {
    ++activity_;
    advance(ISA_IO_ACCESS_NS);
    uint8_t value = 0xFF;
    const uint64_t clock = pit_clock();
    switch (port_device(port)) {
    case PortDevice::Pic: value = port == PIC_COMMAND_PORT ? pic_.read_command() : pic_.read_data(); break;
    case PortDevice::Pit:
        // The 8254's control register cannot be read.
        if (port != PIT_CONTROL_PORT) value = pit_.read_counter(port - PIT_COUNTER0_PORT, clock);
        break;
    case PortDevice::Speaker: value = speaker_port_in(clock); break;
    case PortDevice::Printer: value = printer_->port_in(port, now_ns_); break;
    case PortDevice::PciConfig:
        if (uint32_t config = 0; pci_port_read(pci_, port, 1, config)) value = uint8_t(config);
        break;
    case PortDevice::Vga: value = vga_.read(port, now_ns_); break;
    // Nothing on the program's bus answers these: they float.
    case PortDevice::None:
    case PortDevice::PostCode:
    case PortDevice::DebugConsole: break;
    }
    log_bus(BusEvent::Kind::PortIn, port, value);
    return value;
}

void Machine::port_out(uint16_t port, uint8_t value) {
    ++activity_;
    advance(ISA_IO_ACCESS_NS);
    log_bus(BusEvent::Kind::PortOut, port, value);
    const uint64_t clock = pit_clock();
    switch (port_device(port)) {
    case PortDevice::Pic:
        if (port == PIC_COMMAND_PORT)
            pic_.write_command(value);
        else
            pic_.write_data(value);
        break;
    case PortDevice::Pit: {
        int channel = port - PIT_COUNTER0_PORT;
        if (port == PIT_CONTROL_PORT)
            channel = pit_.write_control(value, clock);
        else
            pit_.write_counter(channel, value, clock);
        // A write moves only its own channel's edges (the clock latch, read on every
        // clock reading, none): IRQ 0 follows channel 0, the speaker channel 2.
        if (channel == 0) reschedule_irq0();
        if (channel == 2) speaker_update();
        break;
    }
    case PortDevice::Speaker: speaker_port_out(value, clock); break;
    case PortDevice::Printer: printer_->port_out(port, value, now_ns_); break;
    case PortDevice::PciConfig: pci_port_write(pci_, port, value, 1); break;
    case PortDevice::Vga: vga_.write(port, value); break;
    // Nothing on the program's bus takes these.
    case PortDevice::None:
    case PortDevice::PostCode:
    case PortDevice::DebugConsole: break;
    }
}

// ---- software interrupts and far calls ----------------------------------------------------

void Machine::software_interrupt(uint8_t number, pc::Regs& regs) {
    ++activity_;
    advance(SOFTWARE_INTERRUPT_NS);
    switch (number) {
    case 0x05: print_screen_service(*this); break;
    case 0x10:
        run_card_bios(CardBiosCall{number, regs.ah()});
        video_bios_service(*this, regs);
        break;
    case 0x11: equipment_service(*this, regs); break;
    case 0x12: memory_size_service(*this, regs); break;
    case 0x16: keyboard_bios_service(*this, regs); break;
    case 0x17: printer_bios_service(*this, regs); break;
    case 0x1A: time_of_day_service(*this, regs); break;
    case DOS_INTERRUPT: dos_->service(regs); break;
    case 0x29: dos_->fast_console_output(regs); break;
    default:
        trace_.event(now_ns_, "int %02Xh ax=%04X: no service behind this vector", number, regs.ax);
        break;
    }
    regs.flags = uint16_t(interrupt_flag_ ? (regs.flags | pc::FLAG_IF) : (regs.flags & ~pc::FLAG_IF));
}

void Machine::far_call(uint16_t seg, uint16_t off, uint16_t ds) {
    ++activity_;
    advance(FAR_CALL_NS);
    far_calls_.push_back(FarCallRecord{seg, off, ds, now_ns_});
    trace_.event(now_ns_, "far-call %04X:%04X ds=%04X", seg, off, ds);
    const bool video_bios_entry = seg == ROM_WINDOW_SEGMENT && off == ROM_INIT_OFFSET;
    if (!video_bios_entry) return;
    const bool signature = inspect8(ROM_WINDOW_BASE) == ROM_SIGNATURE_0 && inspect8(ROM_WINDOW_BASE + 1) == ROM_SIGNATURE_1;
    if (!signature) {
        trace_.event(now_ns_, "video BIOS initialisation: no option-ROM signature at C000:0000");
        return;
    }
    card_bios_.restart_began(*this);
    run_video_bios_initialisation(*this, seg, off, ds);
    card_bios_.restart_returned(*this);
}

// ---- keyboard ------------------------------------------------------------------------------

bool Machine::key_buffer_empty() const {
    return load<uint16_t>(BDA_ADDR(kbd_head)) == load<uint16_t>(BDA_ADDR(kbd_tail));
}

bool Machine::type_key(uint16_t key_word) {
    const uint16_t start = load<uint16_t>(BDA_ADDR(kbd_buffer_start));
    const uint16_t end = load<uint16_t>(BDA_ADDR(kbd_buffer_end));
    const uint16_t tail = load<uint16_t>(BDA_ADDR(kbd_tail));
    uint16_t next = uint16_t(tail + 2);
    if (next >= end) next = start;
    // One slot stays free: head == tail means empty, so a full buffer drops the key (and
    // a real BIOS beeps).
    if (next == load<uint16_t>(BDA_ADDR(kbd_head))) return false;
    store<uint16_t>(BDA_BASE + tail, key_word);
    store<uint16_t>(BDA_ADDR(kbd_tail), next);
    return true;
}

bool Machine::empty_key_poll_is_wait() {
    // The poll itself counted once; anything more between two polls was other work.
    const bool waiting = last_empty_key_poll_ != 0 && activity_ == last_empty_key_poll_ + 1;
    last_empty_key_poll_ = activity_;
    return waiting;
}

void Machine::key_wanted(bool waiting) {
    if (!front_end_) return;
    if (const std::optional<uint16_t> key = front_end_->key_wanted(*this, waiting)) type_key(*key);
}

// ---- video ---------------------------------------------------------------------------------

uint32_t Machine::video_base() const {
    return load<uint8_t>(BDA_ADDR(video_mode)) == 7 ? VIDEO_MONO_BASE : VIDEO_COLOUR_BASE;
}

}  // namespace sim
