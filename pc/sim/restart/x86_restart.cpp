// The emulated far call: libx86emu's memory, I/O and interrupt hooks mapped onto the
// simulated PC, the caller's side of the call, the instruction limit and the trace.
#include "pc/sim/restart/x86_restart.h"

#include "pc/sim/board/front_end.h"

#include <x86emu.h>

#include <algorithm>
#include <cstdio>

#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/port_map.h"
#include "pc/sim/board/timing.h"
#include "pc/sim/devices/vga_ports.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/run_end.h"

namespace sim {

namespace {

constexpr uint16_t PSP_PARAGRAPHS = 0x10;       // the program's block begins with its prefix
constexpr uint16_t PROGRAM_RETURN_OFFSET = 0x0100;
constexpr uint16_t PROGRAM_STACK_TOP = 0xFFFE;

constexpr uint8_t FLOATING_BUS = 0xFF;

// The flags a BIOS service reports results in; the others stay as the caller's INT left them.
constexpr uint32_t STATUS_FLAGS = F_CF | F_PF | F_AF | F_ZF | F_SF | F_OF;

struct Session {
    Session(Machine& m, uint16_t return_segment, uint16_t return_offset, uint64_t limit)
        : machine(m), vga(m.vga()), return_cs(return_segment), return_ip(return_offset),
          instruction_limit(limit) {}

    Machine& machine;
    VgaPorts& vga;  // the card's registers, as the program left them and will find them
    X86CallResult result;
    uint16_t return_cs = 0, return_ip = 0;
    uint64_t instruction_limit = 0;
    std::vector<uint32_t> recent = std::vector<uint32_t>(X86_LOOP_WINDOW);  // CS:IP of the last instructions
    std::map<uint16_t, std::string> debug_line;

    void debug_byte(uint16_t port, uint8_t value) {
        std::string& line = debug_line[port];
        if (value != '\n') {
            if (value != '\r') line += char(value);
            return;
        }
        finish_debug_line(port);
    }
    void finish_debug_line(uint16_t port) {
        std::string& line = debug_line[port];
        machine.trace().event(machine.now_ns(), "debug port %03X: %s", port, line.c_str());
        result.debug_output.push_back(line);
        line.clear();
    }

    uint8_t port_read_byte(uint16_t port) {
        ++result.ports[port].reads;
        switch (port_device(port)) {
        case PortDevice::Vga: machine.advance(ISA_IO_ACCESS_NS); return vga.read(port, machine.now_ns());
        case PortDevice::PostCode:
        case PortDevice::DebugConsole: machine.advance(ISA_IO_ACCESS_NS); return FLOATING_BUS;
        default: return machine.port_in(port);
        }
    }

    void port_write_byte(uint16_t port, uint8_t value) {
        ++result.ports[port].writes;
        switch (port_device(port)) {
        case PortDevice::Vga:
            machine.advance(ISA_IO_ACCESS_NS);
            vga.write(port, value);
            break;
        case PortDevice::PostCode:
            machine.advance(ISA_IO_ACCESS_NS);
            machine.trace().event(machine.now_ns(), "post code %02Xh", value);
            result.post_codes.push_back(value);
            break;
        case PortDevice::DebugConsole:
            machine.advance(ISA_IO_ACCESS_NS);
            debug_byte(port, value);
            break;
        default: machine.port_out(port, value); break;
        }
    }

    // An access of `bytes` bytes: configuration mechanism 1 takes its own (the address
    // register whole double words, the data port any width), and any other wide access
    // reaches the 8-bit ports one byte after the other, as the bus splits it.
    uint32_t port_read(uint16_t port, unsigned bytes) {
        uint32_t value = 0;
        if (port_device(port) == PortDevice::PciConfig && pci_port_read(machine.pci(), port, bytes, value)) {
            ++result.ports[port].reads;
            machine.advance(ISA_IO_ACCESS_NS);
            return value;
        }
        for (unsigned i = 0; i < bytes; ++i) value |= uint32_t(port_read_byte(uint16_t(port + i))) << (8 * i);
        return value;
    }

    void port_write(uint16_t port, uint32_t value, unsigned bytes) {
        if (port_device(port) == PortDevice::PciConfig && pci_port_write(machine.pci(), port, value, bytes)) {
            ++result.ports[port].writes;
            machine.advance(ISA_IO_ACCESS_NS);
            return;
        }
        for (unsigned i = 0; i < bytes; ++i) port_write_byte(uint16_t(port + i), uint8_t(value >> (8 * i)));
    }
};

Session& session_of(x86emu_t* emu) { return *static_cast<Session*>(emu->_private); }

// Real mode with A20 off: linear addresses wrap at 1 MB, as the machine's bus does.
unsigned on_memory_or_io(x86emu_t* emu, u32 address, u32* value, unsigned type) {
    Session& s = session_of(emu);
    const unsigned width = type & 0xFF;
    const unsigned bytes = width == X86EMU_MEMIO_32 ? 4 : width == X86EMU_MEMIO_16 ? 2 : 1;
    switch (type & ~0xFFu) {
    case X86EMU_MEMIO_R:
    case X86EMU_MEMIO_X: {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(s.machine.bus_read8(address + i)) << (8 * i);
        *value = v;
        break;
    }
    case X86EMU_MEMIO_W:
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t at = (address + i) & (MEMORY_BYTES - 1);
            if (!s.result.rom_written && at >= ROM_WINDOW_BASE && at < ROM_WINDOW_BASE + ROM_WINDOW_BYTES) {
                s.result.rom_written = true;
                s.result.rom_write_offset = uint16_t(at - ROM_WINDOW_BASE);
                s.result.rom_write_value = uint8_t(*value >> (8 * i));
            }
            s.machine.bus_write8(address + i, uint8_t(*value >> (8 * i)));
        }
        break;
    case X86EMU_MEMIO_I:
        *value = s.port_read(uint16_t(address), bytes);
        break;
    case X86EMU_MEMIO_O:
        s.port_write(uint16_t(address), *value, bytes);
        break;
    default:
        break;
    }
    return 0;
}

void set_segment(x86emu_t* emu, sel_t* segment, uint16_t value) { x86emu_set_seg_register(emu, segment, value); }

// An INT whose vector still points into the simulator's BIOS is served by the simulator's
// own services; one the image (or anyone) has taken over runs through its vector. Faults go
// through the vector table too, as on the processor.
int on_interrupt(x86emu_t* emu, u8 number, unsigned type) {
    if ((type & 0xFF) != INTR_TYPE_SOFT) return 0;
    Session& s = session_of(emu);
    X86InterruptUse& use = s.result.interrupts[number];
    ++use.calls;
    const uint32_t vector = s.machine.load<uint32_t>(IVT_BASE + uint32_t(number) * 4);
    if ((vector >> 16) != BIOS_ROM_SEGMENT) return 0;
    use.by_simulator = true;
    auto& x = emu->x86;
    pc::Regs r;
    r.ax = x.R_AX, r.bx = x.R_BX, r.cx = x.R_CX, r.dx = x.R_DX, r.si = x.R_SI, r.di = x.R_DI;
    r.ecx_high = uint16_t(x.R_ECX >> 16), r.edx_high = uint16_t(x.R_EDX >> 16);
    r.ds = x.R_DS, r.es = x.R_ES;
    r.flags = uint16_t(x.R_FLG);
    s.machine.software_interrupt(number, r);
    x.R_AX = r.ax, x.R_BX = r.bx, x.R_SI = r.si, x.R_DI = r.di;
    x.R_ECX = r.ecx(), x.R_EDX = r.edx();
    set_segment(emu, x.R_DS_SEL, r.ds);
    set_segment(emu, x.R_ES_SEL, r.es);
    x.R_FLG = (x.R_FLG & ~STATUS_FLAGS) | (r.flags & STATUS_FLAGS);
    return 1;
}

// Before every instruction: the end of the call, the limit, the loop record, the time the
// instruction takes, and the interrupt flag, which the machine's timer tick obeys.
int on_instruction(x86emu_t* emu) {
    Session& s = session_of(emu);
    const uint16_t cs = emu->x86.R_CS, ip = emu->x86.R_IP;
    if (cs == s.return_cs && ip == s.return_ip) {
        s.result.end = X86CallEnd::Returned;
        return 1;
    }
    if (s.result.instructions >= s.instruction_limit) {
        s.result.end = X86CallEnd::InstructionLimit;
        return 1;
    }
    s.recent[s.result.instructions % X86_LOOP_WINDOW] = (uint32_t(cs) << 16) | ip;
    ++s.result.instructions;
    s.machine.advance(X86_INSTRUCTION_NS);
    const bool interrupts = (emu->x86.R_FLG & F_IF) != 0;
    if (interrupts != s.machine.interrupt_flag()) s.machine.set_interrupt_flag(interrupts);
    return 0;
}

X86Registers registers_of(const x86emu_t* emu) {
    const auto& x = emu->x86;
    X86Registers r;
    r.ax = x.R_AX, r.bx = x.R_BX, r.cx = x.R_CX, r.dx = x.R_DX;
    r.si = x.R_SI, r.di = x.R_DI, r.bp = x.R_BP, r.sp = x.R_SP;
    r.cs = x.R_CS, r.ip = x.R_IP, r.ds = x.R_DS, r.es = x.R_ES, r.ss = x.R_SS;
    r.flags = uint16_t(x.R_FLG);
    return r;
}

void load_registers(x86emu_t* emu, const X86Registers& r) {
    auto& x = emu->x86;
    x.R_EAX = r.ax, x.R_EBX = r.bx, x.R_ECX = r.cx, x.R_EDX = r.dx;
    x.R_ESI = r.si, x.R_EDI = r.di, x.R_EBP = r.bp, x.R_ESP = r.sp;
    set_segment(emu, x.R_CS_SEL, r.cs);
    set_segment(emu, x.R_DS_SEL, r.ds);
    set_segment(emu, x.R_ES_SEL, r.es);
    set_segment(emu, x.R_SS_SEL, r.ss);
    x.R_EIP = r.ip;
    x.R_EFLG = r.flags | F_ALWAYS_ON;
}

uint32_t stack_address(uint16_t ss, uint16_t sp) { return Machine::physical(pc::FarPtr{ss, sp}); }

void push(Machine& m, uint16_t ss, uint16_t& sp, uint16_t value) {
    sp = uint16_t(sp - 2);
    m.bus_write8(stack_address(ss, sp), uint8_t(value));
    m.bus_write8(stack_address(ss, uint16_t(sp + 1)), uint8_t(value >> 8));
}

uint16_t pop(Machine& m, uint16_t ss, uint16_t& sp) {
    const uint16_t value = uint16_t(m.bus_read8(stack_address(ss, sp)) | m.bus_read8(stack_address(ss, uint16_t(sp + 1))) << 8);
    sp = uint16_t(sp + 2);
    return value;
}

// The registers the caller keeps across the call, in the order it pushes them.
uint16_t* saved_registers(X86Registers& r, size_t i) {
    uint16_t* const order[] = {&r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.ds, &r.es};
    return i < std::size(order) ? order[i] : nullptr;
}
constexpr size_t SAVED_REGISTERS = 8;

// "ports 3C0 3C2 ...; interrupts 10h(image) 1Ah(simulator)"
std::string uses_text(const X86CallResult& r) {
    std::string text = "ports";
    char item[32];
    for (const auto& [port, use] : r.ports) {
        std::snprintf(item, sizeof item, " %03X", port);
        text += item;
    }
    if (r.ports.empty()) text += " none";
    text += "; interrupts";
    for (const auto& [number, use] : r.interrupts) {
        std::snprintf(item, sizeof item, " %02Xh(%s)", number, use.by_simulator ? "simulator" : "image");
        text += item;
    }
    if (r.interrupts.empty()) text += " none";
    return text;
}

}  // namespace

X86Registers program_registers(Machine& machine) {
    X86Registers r;
    const uint16_t program = uint16_t(machine.dos().psp_segment() + PSP_PARAGRAPHS);
    r.cs = r.ds = r.es = r.ss = program;
    r.ip = PROGRAM_RETURN_OFFSET;
    r.sp = r.bp = PROGRAM_STACK_TOP;
    r.flags = machine.interrupt_flag() ? F_IF : 0;
    return r;
}

X86Registers restart_registers(Machine& machine) {
    X86Registers r = program_registers(machine);
    // The image's code finds its own configuration space by it.
    if (machine.pci().count > 0) r.ax = pci_adapter_bdf(0);
    return r;
}

X86CallResult x86_far_call(Machine& machine, uint16_t seg, uint16_t off, uint16_t ds, const X86Registers& caller,
                           uint64_t instruction_limit) {
    Session s(machine, caller.cs, caller.ip, instruction_limit);
    const uint64_t start_ns = machine.now_ns();

    X86Registers entry = caller;
    for (size_t i = 0; i < SAVED_REGISTERS; ++i) push(machine, entry.ss, entry.sp, *saved_registers(entry, i));
    push(machine, entry.ss, entry.sp, caller.cs);
    push(machine, entry.ss, entry.sp, caller.ip);
    entry.cs = seg;
    entry.ip = off;
    entry.ds = ds;

    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    emu->_private = &s;
    x86emu_set_memio_handler(emu, on_memory_or_io);
    x86emu_set_intr_handler(emu, on_interrupt);
    x86emu_set_code_handler(emu, on_instruction);
    load_registers(emu, entry);
    s.result.at_entry = registers_of(emu);
    s.result.end = X86CallEnd::Halted;  // unless a hook says otherwise
    x86emu_run(emu, 0);
    s.result.at_end = registers_of(emu);
    x86emu_done(emu);

    X86CallResult& r = s.result;
    r.loop_cs = r.at_end.cs;
    r.loop_first_ip = r.loop_last_ip = r.at_end.ip;
    const uint64_t window = std::min<uint64_t>(r.instructions, X86_LOOP_WINDOW);
    bool first = true;
    for (uint64_t i = 0; i < window; ++i) {
        const uint32_t at = s.recent[(r.instructions - 1 - i) % X86_LOOP_WINDOW];
        if (uint16_t(at >> 16) != r.loop_cs) continue;
        const uint16_t ip = uint16_t(at);
        r.loop_first_ip = first ? ip : std::min(r.loop_first_ip, ip);
        r.loop_last_ip = first ? ip : std::max(r.loop_last_ip, ip);
        first = false;
    }
    for (auto& [port, line] : s.debug_line)
        if (!line.empty()) s.finish_debug_line(port);

    if (r.end == X86CallEnd::Returned) {
        // The caller's epilogue: its registers come off the stack the code returned on.
        X86Registers back = r.at_end;
        uint16_t sp = back.sp;
        for (size_t i = SAVED_REGISTERS; i-- > 0;) *saved_registers(back, i) = pop(machine, back.ss, sp);
        back.sp = sp;
        back.flags = uint16_t(back.flags & ~F_DF);
        r.caller = back;
    }
    r.elapsed_ns = machine.now_ns() - start_ns;
    return r;
}

std::string describe_stop(const X86CallResult& r) {
    char text[160];
    if (r.end == X86CallEnd::Halted) {
        std::snprintf(text, sizeof text, "after %llu instructions it halted at %04X:%04X",
                      static_cast<unsigned long long>(r.instructions), r.at_end.cs, r.at_end.ip);
    } else {
        std::snprintf(text, sizeof text, "after %llu instructions it was spinning at %04X:%04X, in %04X:%04X-%04X:%04X",
                      static_cast<unsigned long long>(r.instructions), r.at_end.cs, r.at_end.ip, r.loop_cs,
                      r.loop_first_ip, r.loop_cs, r.loop_last_ip);
    }
    return text;
}

std::string describe_rom_write(const X86CallResult& r) {
    if (!r.rom_written) return "";
    char text[80];
    std::snprintf(text, sizeof text, "its first write into C000 was %02Xh at offset %04X", r.rom_write_value,
                  r.rom_write_offset);
    return text;
}

std::string text_row_0(const Machine& machine) {
    std::string row;
    const uint32_t base = machine.video_base();
    const int columns = machine.load<uint16_t>(BDA_ADDR(video_columns));
    for (int col = 0; col < columns; ++col) {
        const uint8_t ch = machine.load<uint8_t>(base + uint32_t(col) * 2);
        row += ch >= 0x20 && ch < 0x7F ? char(ch) : ' ';
    }
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

void run_video_bios_initialisation(Machine& machine, uint16_t seg, uint16_t off, uint16_t ds) {
    const X86CallResult r = x86_far_call(machine, seg, off, ds, restart_registers(machine));
    Trace& trace = machine.trace();
    if (r.end == X86CallEnd::Returned) {
        trace.event(machine.now_ns(), "video BIOS initialisation returned after %llu instructions, %.6f s; row 0: \"%s\"",
                    static_cast<unsigned long long>(r.instructions), double(r.elapsed_ns) / NS_PER_SECOND,
                    text_row_0(machine).c_str());
        trace.event(machine.now_ns(), "video BIOS initialisation used %s", uses_text(r).c_str());
        if (FrontEnd* front_end = machine.front_end()) front_end->video_bios_returned(machine);
        return;
    }
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", seg, off);
    std::string message = std::string("the video BIOS initialisation at ") + where + " did not return: " +
                          describe_stop(r) + " (a real card would hang the PC here)";
    if (r.rom_written) message += "; " + describe_rom_write(r) + ": the image expects to run from RAM";
    trace.event(machine.now_ns(), "%s", message.c_str());
    end_run_unnumbered(SIM_EXIT_BIOS_HUNG, message);
}

}  // namespace sim
