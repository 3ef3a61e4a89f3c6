// Power-on state, the memory map, virtual time and IRQ 0, the devices behind the I/O port
// map (port_map.h) and the software-interrupt dispatch of the simulated PC.
#include "pc/sim/board/machine.h"

#include <cstdio>
#include <cstdlib>

#include "pc/sim/bios/bda.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/board/front_end.h"
#include "pc/sim/board/port_map.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/board/shadow.h"
#include "pc/sim/board/timing.h"
#include "pc/sim/restart/x86_restart.h"

namespace sim {

namespace {

constexpr uint8_t SPEAKER_GATE2 = 0x01;
constexpr uint8_t SPEAKER_DATA = 0x02;
constexpr uint8_t PORT61_REFRESH_TOGGLE = 0x10;
constexpr uint8_t PORT61_OUT2 = 0x20;

// Entry points of the PC BIOS's services, where the IBM BIOS keeps them; every other
// vector points at its dummy IRET.
struct BiosEntry {
    uint8_t vector;
    uint16_t offset;
};
constexpr BiosEntry BIOS_ENTRIES[] = {
    {0x05, 0xFF54}, {0x08, 0xFEA5}, {0x09, 0xE987}, {0x10, 0xF065}, {0x11, 0xF84D},
    {0x12, 0xF841}, {0x16, 0xE82E}, {0x17, 0xEFD2}, {0x1A, 0xFE6E},
};
constexpr uint16_t BIOS_DUMMY_IRET = 0xFF53;
constexpr uint8_t X86_IRET = 0xCF;
constexpr uint32_t BIOS_MODEL_BYTE = 0xFFFFE;
constexpr uint8_t MODEL_AT = 0xFC;

// What the BIOS's POST leaves for a colour or a monochrome adapter.
constexpr uint16_t EQUIPMENT_VIDEO_COLOUR_80 = 0x0020;
constexpr uint16_t EQUIPMENT_VIDEO_MONO_80 = 0x0030;
constexpr uint16_t EQUIPMENT_FLOPPY = 0x0001;
constexpr uint16_t EQUIPMENT_ONE_PRINTER = 0x4000;  // bits 15-14: number of printer ports
constexpr uint8_t LPT_TIMEOUT_DEFAULT = 20;
constexpr uint16_t KBD_BUFFER_FIRST = 0x1E;
constexpr uint16_t KBD_BUFFER_LIMIT = 0x3E;

}  // namespace

Machine::Machine(const Config& config, std::unique_ptr<RomWindowDevice> rom)
    : config_(config), pci_(config.pci), memory_(MEMORY_BYTES, 0), rom_(std::move(rom)),
      vga_(config.video_mode != 7) {
    for (int v = 0; v < 256; ++v) store<uint32_t>(IVT_BASE + v * 4, (uint32_t(BIOS_ROM_SEGMENT) << 16) | BIOS_DUMMY_IRET);
    for (const BiosEntry& e : BIOS_ENTRIES) {
        store<uint32_t>(IVT_BASE + e.vector * 4, (uint32_t(BIOS_ROM_SEGMENT) << 16) | e.offset);
        memory_[(uint32_t(BIOS_ROM_SEGMENT) << 4) + e.offset] = X86_IRET;
    }
    memory_[(uint32_t(BIOS_ROM_SEGMENT) << 4) + BIOS_DUMMY_IRET] = X86_IRET;
    memory_[BIOS_MODEL_BYTE] = MODEL_AT;

    const bool mono = config.video_mode == 7;
    store<uint16_t>(BDA_ADDR(equipment),
                    EQUIPMENT_FLOPPY | (mono ? EQUIPMENT_VIDEO_MONO_80 : EQUIPMENT_VIDEO_COLOUR_80));
    store<uint16_t>(BDA_ADDR(memory_kb), CONVENTIONAL_END / 1024);
    store<uint16_t>(BDA_ADDR(kbd_head), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_tail), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_buffer_start), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_buffer_end), KBD_BUFFER_LIMIT);
    for (int i = 0; i < 4; ++i) memory_[BDA_ADDR(lpt_timeout) + i] = LPT_TIMEOUT_DEFAULT;

    // The BIOS sets channel 0 to a square wave of 65,536 counts (18.2 Hz) and channel 1
    // to the 15 us DRAM refresh rate.
    pit_.write_control(0x36, 0);
    pit_.write_counter(0, 0x00, 0);
    pit_.write_counter(0, 0x00, 0);
    pit_.write_control(0x54, 0);
    pit_.write_counter(1, 18, 0);
    reschedule_irq0();

    set_video_mode(config.video_mode);
    if (!config.trace_path.empty()) trace_.open(config.trace_path);
    printer_ = std::make_unique<Printer>(config.printer_path);
    if (printer_->present()) {
        store<uint16_t>(BDA_ADDR(lpt_port), LPT1_DATA_PORT);
        store<uint16_t>(BDA_ADDR(equipment), load<uint16_t>(BDA_ADDR(equipment)) | EQUIPMENT_ONE_PRINTER);
    }
    dos_ = std::make_unique<Dos>(*this);
    // The POST copies the card's BIOS into RAM before anything runs.
    if (rom_ && config.shadow != ShadowMode::Off)
        rom_ = std::make_unique<ShadowedWindow>(std::move(rom_), config.shadow, *this);
    card_bios_.power_on(*this, config.shadow == ShadowMode::Off);
}

Machine::~Machine() = default;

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
    case PortDevice::Speaker:
        value = uint8_t(port61_ & 0x0F);
        if (pit_.output(1, clock)) value |= PORT61_REFRESH_TOGGLE;
        if (pit_.output(2, clock)) value |= PORT61_OUT2;
        break;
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
    case PortDevice::Speaker:
        port61_ = uint8_t(value & 0x0F);  // bits 4-7 read back status; writes leave them
        pit_.set_gate(2, (value & SPEAKER_GATE2) != 0, clock);
        speaker_update();
        break;
    case PortDevice::Printer: printer_->port_out(port, value, now_ns_); break;
    case PortDevice::PciConfig: pci_port_write(pci_, port, value, 1); break;
    case PortDevice::Vga: vga_.write(port, value); break;
    // Nothing on the program's bus takes these.
    case PortDevice::None:
    case PortDevice::PostCode:
    case PortDevice::DebugConsole: break;
    }
}

void Machine::speaker_update() {
    const Pit8254::ChannelView ch2 = pit_.view(2);
    const bool sounding = (port61_ & (SPEAKER_GATE2 | SPEAKER_DATA)) == (SPEAKER_GATE2 | SPEAKER_DATA) &&
                          ch2.state == PitCounterState::Counting && ch2.mode == PitMode::SquareWave;
    if (speaker_sounding_ && (!sounding || ch2.reload != current_tone_.divisor)) {
        current_tone_.duration_ns = now_ns_ - current_tone_.start_ns;
        tones_.push_back(current_tone_);
        trace_.event(now_ns_, "tone %.1f Hz (divisor %u) for %.6f s", current_tone_.frequency_hz,
                     current_tone_.divisor, double(current_tone_.duration_ns) / NS_PER_SECOND);
        speaker_sounding_ = false;
    }
    if (sounding && !speaker_sounding_) {
        current_tone_ = Tone{ch2.reload, PIT_INPUT_HZ / ch2.reload, now_ns_, 0};
        speaker_sounding_ = true;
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
    case 0x11: regs.ax = load<uint16_t>(BDA_ADDR(equipment)); break;
    case 0x12: regs.ax = load<uint16_t>(BDA_ADDR(memory_kb)); break;
    case 0x16: keyboard_bios_service(*this, regs); break;
    case 0x17: printer_bios_service(*this, regs); break;
    case 0x1A:
        if (regs.ah() == PCI_BIOS_FUNCTIONS) {
            pci_bios_service(pci_, regs);
        } else if (regs.ah() == 0x00) {  // read the tick count; reading clears the rollover flag
            const uint32_t ticks = load<uint32_t>(BDA_ADDR(timer_ticks));
            regs.cx = uint16_t(ticks >> 16);
            regs.dx = uint16_t(ticks);
            regs.ax = load<uint8_t>(BDA_ADDR(timer_rollover));
            store<uint8_t>(BDA_ADDR(timer_rollover), 0);
            regs.flags &= uint16_t(~pc::FLAG_CF);
        }
        break;
    case 0x21: dos_->service(regs); break;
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
    const bool video_bios_entry = seg == ROM_WINDOW_SEGMENT && off == 3;
    if (!video_bios_entry) return;
    const bool signature = inspect8(ROM_WINDOW_BASE) == 0x55 && inspect8(ROM_WINDOW_BASE + 1) == 0xAA;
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
