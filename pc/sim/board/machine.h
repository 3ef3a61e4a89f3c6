// The simulated PC: memory map, virtual time, CPU flags, I/O ports and the dispatch of
// software interrupts to the BIOS and DOS services. Devices keep their own pure cores
// (pit.h, pic.h, the ROM window device); this is the glue that maps them onto the bus.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/bios/card_bios.h"
#include "pc/sim/board/pic.h"
#include "pc/sim/board/pit.h"
#include "pc/sim/board/timing.h"
#include "pc/sim/devices/pci_bus.h"
#include "pc/sim/devices/vga_ports.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/trace.h"

namespace sim {

class Dos;
class FrontEnd;
class Machine;
class Printer;

constexpr uint32_t MEMORY_BYTES = 0x100000;          // real-mode address space, A20 off
constexpr uint32_t CONVENTIONAL_END = 0xA0000;       // 640 KB of RAM below
constexpr uint32_t VIDEO_MONO_BASE = 0xB0000;        // mode 7
constexpr uint32_t VIDEO_COLOUR_BASE = 0xB8000;      // modes 0-6
constexpr uint16_t ROM_WINDOW_SEGMENT = 0xC000;
constexpr uint32_t ROM_WINDOW_BASE = 0xC0000;
constexpr uint32_t ROM_WINDOW_BYTES = 0x10000;
constexpr uint16_t BIOS_ROM_SEGMENT = 0xF000;        // where the vectors of the BIOS services point

constexpr bool in_rom_window(uint32_t physical) {
    return physical >= ROM_WINDOW_BASE && physical < ROM_WINDOW_BASE + ROM_WINDOW_BYTES;
}
// Video memory, A0000-BFFFF, starts where the 640 KB of RAM end.
constexpr bool in_video_memory(uint32_t physical) { return physical >= CONVENTIONAL_END && physical < ROM_WINDOW_BASE; }

// What answers the bus in the ROM window C000:0000-FFFF: the video card's BIOS chip.
class RomWindowDevice {
public:
    virtual ~RomWindowDevice() = default;
    // One bus cycle each, at the machine's virtual time (the device may trace through it).
    virtual uint8_t bus_read(uint16_t offset, Machine& machine) = 0;
    virtual void bus_write(uint16_t offset, uint8_t value, Machine& machine) = 0;
    // The byte a read would return, with no effect on the device (screens, tests).
    virtual uint8_t inspect(uint16_t offset, const Machine& machine) const = 0;

    // Where the card's BIOS code is fetched from the device (card_bios.h): null while reads
    // give the array, else why not ("the flash chip is in software-ID mode"). The device's
    // timers first catch up with the machine's time, as the fetches would make them.
    virtual const char* why_code_unreadable(Machine& machine) {
        (void)machine;
        return nullptr;
    }
    // Moves on whenever a byte of the array that the window shows may have changed.
    virtual uint64_t window_changes() const { return 0; }
};

// One tone the speaker sounded: channel 2 in square-wave mode with the gate open and the
// speaker connected (port 0x61 bits 0 and 1).
struct Tone {
    uint32_t divisor;         // channel 2 count, 1..65,536
    double frequency_hz;      // PIT input clock / divisor
    uint64_t start_ns;
    uint64_t duration_ns;
};

struct FarCallRecord {
    uint16_t seg, off, ds;
    uint64_t at_ns;
};

// A bus cycle as a logic analyser on the ISA slot would see it (ROM window and I/O only).
struct BusEvent {
    enum class Kind : uint8_t { RomRead, RomWrite, PortIn, PortOut };
    Kind kind;
    uint32_t address;  // window offset or port
    uint8_t value;
    uint64_t at_ns;
};

class Machine {
public:
    // Powers the PC on: POST state of the BIOS data area, the video mode of the settings,
    // DOS loaded with this program's process prefix. `rom` answers the ROM window (none:
    // the bus floats, reads give 0xFF), behind a RAM copy when the settings shadow it.
    explicit Machine(const Config& config, std::unique_ptr<RomWindowDevice> rom = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Config& config() const { return config_; }

    // ---- the program's bus: charged in virtual time, devices answer their windows --------
    uint8_t bus_read8(uint32_t physical);
    void bus_write8(uint32_t physical, uint8_t value);

    // Cycles of a multi-byte access that all fall in RAM, or all in video memory, where
    // the bytes are all a cycle does: the time `bytes` of them at `physical` take when
    // nothing falls due before they end, else 0 (each then takes its own cycle). Charging
    // that time and the cycles at once leaves the machine as the cycles one by one would.
    uint64_t plain_cycles_ns(uint32_t physical, uint32_t bytes) const {
        uint64_t ns;
        if (physical + bytes <= CONVENTIONAL_END)
            ns = bytes * RAM_ACCESS_NS;
        else if (physical >= CONVENTIONAL_END && physical + bytes <= ROM_WINDOW_BASE)
            ns = bytes * ISA_MEMORY_ACCESS_NS;
        else
            return 0;
        return now_ns_ + ns < next_event_ns_ ? ns : 0;
    }
    void charge_plain_cycles(uint32_t bytes, uint64_t ns) {
        activity_ += bytes;
        now_ns_ += ns;
    }

    // ---- inspection and the services' own access: free, no device side effects ---------
    uint8_t inspect8(uint32_t physical) const;
    template <class T> T load(uint32_t physical) const {
        T value;
        std::memcpy(&value, &memory_[physical & (MEMORY_BYTES - 1)], sizeof value);
        return value;
    }
    template <class T> void store(uint32_t physical, T value) {
        std::memcpy(&memory_[physical & (MEMORY_BYTES - 1)], &value, sizeof value);
    }
    uint8_t* memory() { return memory_.data(); }
    const uint8_t* memory() const { return memory_.data(); }
    static constexpr uint32_t physical(pc::FarPtr p) {
        return ((uint32_t(p.seg) << 4) + p.off) & (MEMORY_BYTES - 1);
    }

    // ---- virtual time ----------------------------------------------------------------------
    uint64_t now_ns() const { return now_ns_; }
    // Lets `ns` of virtual time pass: timers count, IRQ 0 is raised (and taken while the
    // interrupt flag is set; at most one stays pending while it is clear). Every bus cycle
    // comes here, so it only counts until the next thing falls due.
    void advance(uint64_t ns) {
        const uint64_t before_ns = now_ns_;
        now_ns_ += ns;
        if (now_ns_ >= next_event_ns_) pass_events(before_ns);
    }

    // ---- CPU -------------------------------------------------------------------------------
    bool interrupt_flag() const { return interrupt_flag_; }
    void set_interrupt_flag(bool enabled);
    uint16_t machine_status_word() const;
    bool irq0_pending() const { return pic_.irq0_requested(); }

    // ---- I/O ports (charged) ---------------------------------------------------------------
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);

    // ---- software interrupts and far calls (charged) -------------------------------------
    void software_interrupt(uint8_t number, pc::Regs& regs);
    void far_call(uint16_t seg, uint16_t off, uint16_t ds);
    const std::vector<FarCallRecord>& far_calls() const { return far_calls_; }

    // ---- devices ---------------------------------------------------------------------------
    Pit8254& pit() { return pit_; }
    uint64_t pit_clock() const { return pit_clocks_at_ns(now_ns_); }
    const std::vector<Tone>& tones() const { return tones_; }
    uint8_t speaker_control() const { return port61_; }
    Trace& trace() { return trace_; }
    Dos& dos() { return *dos_; }
    Printer& printer() { return *printer_; }
    PciBus& pci() { return pci_; }
    RomWindowDevice* rom_window() { return rom_.get(); }
    // The video card's registers, which its BIOS and the program program through the ports.
    VgaPorts& vga() { return vga_; }
    const VgaPorts& vga() const { return vga_; }
    // A call that runs the card's BIOS code from the chip: INT 10h, a DOS console write.
    // Ends the run (SIM_EXIT_BIOS_NOT_WHOLE) when that BIOS is not whole; charges nothing.
    void run_card_bios(const CardBiosCall& call) { card_bios_.call(*this, call); }

    void set_front_end(FrontEnd* front_end) {
        front_end_ = front_end;
        schedule_next_event();
    }
    FrontEnd* front_end() const { return front_end_; }
    // Records ROM-window and port cycles into `log` while set (tests, benchmarks).
    void set_bus_log(std::vector<BusEvent>* log) { bus_log_ = log; }

    // ---- keyboard: the BIOS ring buffer in the data area ---------------------------------
    // Stores a key word at the tail as the keyboard interrupt does; false when full.
    bool type_key(uint16_t key_word);
    bool key_buffer_empty() const;
    // The BIOS keyboard service asked for a key and found none; see FrontEnd::key_wanted.
    void key_wanted(bool waiting);
    // Counts everything the program does except an unanswered keyboard status poll, so
    // two polls with nothing between them are told apart from a poll among other work.
    uint64_t activity() const { return activity_; }
    // Marks an unanswered status poll; true when the previous one came with nothing else
    // done in between, i.e. the program is polling in a loop: waiting for a key.
    bool empty_key_poll_is_wait();

    // ---- video -----------------------------------------------------------------------------
    // Base of the text page that the current mode displays (B000 in mode 7, else B800).
    uint32_t video_base() const;
    // Sets a text mode as INT 10h 00h does: data area, CRT controller, blank page 0,
    // cursor home.
    void set_video_mode(uint8_t mode);

private:
    void pass_events(uint64_t before_ns);
    void schedule_next_event();
    void take_irq0();
    void reschedule_irq0();
    // Port 61h (speaker.cpp): the speaker's gate and data bits, and the status it reads back.
    uint8_t speaker_port_in(uint64_t clock) const;
    void speaker_port_out(uint8_t value, uint64_t clock);
    void speaker_update();
    void log_bus(BusEvent::Kind kind, uint32_t address, uint8_t value) {
        if (bus_log_) record_bus_event(kind, address, value);
    }
    void record_bus_event(BusEvent::Kind kind, uint32_t address, uint8_t value);
    // A ROM-window read that an empty slot answers or the bus log records.
    uint8_t rom_window_read(uint16_t offset);

    Config config_;
    PciBus pci_;
    std::vector<uint8_t> memory_;
    std::unique_ptr<RomWindowDevice> rom_;
    VgaPorts vga_;
    CardBios card_bios_;
    uint64_t now_ns_ = 0;
    bool interrupt_flag_ = true;
    bool in_tick_service_ = false;
    uint64_t next_irq0_ns_ = UINT64_MAX;
    // The earliest of IRQ 0's next edge and, with a front end, the end of the time step
    // the clock is in: before it, letting time pass changes nothing but the clock.
    uint64_t next_event_ns_ = UINT64_MAX;
    Pit8254 pit_;
    Pic8259 pic_;
    uint8_t port61_ = 0;
    bool speaker_sounding_ = false;
    Tone current_tone_{};
    std::vector<Tone> tones_;
    std::vector<FarCallRecord> far_calls_;
    Trace trace_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Printer> printer_;
    FrontEnd* front_end_ = nullptr;
    std::vector<BusEvent>* bus_log_ = nullptr;
    uint64_t activity_ = 0;
    uint64_t last_empty_key_poll_ = 0;
};

// The program's bus cycles, one per byte of every seam access: kept inline.
inline uint8_t Machine::bus_read8(uint32_t physical) {
    ++activity_;
    physical &= MEMORY_BYTES - 1;
    if (in_rom_window(physical)) {
        advance(ISA_MEMORY_ACCESS_NS);
        const uint16_t offset = uint16_t(physical - ROM_WINDOW_BASE);
        // The device's answer is the last thing done: the status polls' cycle ends in it.
        if (rom_ && !bus_log_) return rom_->bus_read(offset, *this);
        return rom_window_read(offset);
    }
    advance(physical < CONVENTIONAL_END ? RAM_ACCESS_NS : ISA_MEMORY_ACCESS_NS);
    return memory_[physical];
}

inline void Machine::bus_write8(uint32_t physical, uint8_t value) {
    ++activity_;
    physical &= MEMORY_BYTES - 1;
    if (in_rom_window(physical)) {
        advance(ISA_MEMORY_ACCESS_NS);
        const uint16_t offset = uint16_t(physical - ROM_WINDOW_BASE);
        log_bus(BusEvent::Kind::RomWrite, offset, value);
        if (rom_) rom_->bus_write(offset, value, *this);
        return;
    }
    if (physical < CONVENTIONAL_END) {
        advance(RAM_ACCESS_NS);
        memory_[physical] = value;
    } else if (in_video_memory(physical)) {
        advance(ISA_MEMORY_ACCESS_NS);
        memory_[physical] = value;
    } else {
        // Option-ROM space without a card and the BIOS ROM: the write goes nowhere.
        advance(ISA_MEMORY_ACCESS_NS);
    }
}

// The machine that the seam (pc/pc.h) drives. Tests install their own; the host program
// registers how its machine is powered on, which the first seam call then does. Every seam
// call starts here, so the installed machine is one pointer read inline.
namespace detail {
inline Machine* installed = nullptr;
}
// The seam used with none installed: the power-on hook's machine, or the end of the run.
Machine& power_on_machine();
inline Machine& machine() { return detail::installed ? *detail::installed : power_on_machine(); }
inline Machine* installed_machine() { return detail::installed; }  // null when none
inline bool machine_installed() { return detail::installed != nullptr; }
inline void install_machine(Machine* machine) { detail::installed = machine; }
using PowerOnHook = Machine* (*)();
void set_power_on_hook(PowerOnHook hook);

class ScopedMachine {
public:
    explicit ScopedMachine(Machine& m) : previous_(installed_machine()) { install_machine(&m); }
    ~ScopedMachine() { install_machine(previous_); }
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    Machine* previous_;
};

// The BIOS services (bios/), one file each.
void video_bios_service(Machine& m, pc::Regs& regs);     // INT 10h
void keyboard_bios_service(Machine& m, pc::Regs& regs);  // INT 16h
void printer_bios_service(Machine& m, pc::Regs& regs);   // INT 17h
void print_screen_service(Machine& m);                   // INT 05h
void equipment_service(Machine& m, pc::Regs& regs);      // INT 11h
void memory_size_service(Machine& m, pc::Regs& regs);    // INT 12h
void time_of_day_service(Machine& m, pc::Regs& regs);    // INT 1Ah, with the PCI BIOS

}  // namespace sim
