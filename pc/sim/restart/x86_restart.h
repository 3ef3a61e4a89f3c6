// The far call into option-ROM code, run for real: libx86emu executes the video BIOS's
// initialisation in real mode over the simulated PC's own memory, devices and BIOS
// services, in virtual time, and the call comes back with the caller's registers as the
// seam promises, or, when the code never returns, says where it was spinning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class Machine;

// An 80286 at 12.5 MHz, which Intel rated at 2.66 million instructions a second on typical
// code. The bus cycles of each instruction's memory and I/O accesses come on top, charged
// by the bus as the program's own are.
constexpr uint64_t X86_INSTRUCTION_NS = 376;
// Nearly 2 s of that processor, and some twenty times what the slowest of Debian's packaged
// video BIOSes takes to initialise (about 290,000 instructions).
constexpr uint64_t X86_INSTRUCTION_LIMIT = 5'000'000;

// The caller's processor state: what the emulated CPU holds at the call.
struct X86Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
    uint16_t cs = 0, ip = 0, ds = 0, es = 0, ss = 0;
    uint16_t flags = 0;
};

// The program's registers at the call: its data segment (DS = ES = SS) and stack at the top
// of its own memory block, as the DOS build's small model has them; the interrupt flag as
// the machine has it.
X86Registers program_registers(Machine& machine);
// What the program's video BIOS restart enters the image with: the program's registers,
// and on a PC with a PCI bus the primary adapter's bus, device and function in AX, as a
// PC's BIOS starts a PCI option ROM.
X86Registers restart_registers(Machine& machine);

enum class X86CallEnd : uint8_t {
    Returned,          // the far return reached the caller
    InstructionLimit,  // still running when the limit was reached
    Halted,            // HLT: nothing wakes it here
};

struct X86PortUse {
    uint32_t reads = 0, writes = 0;
};

struct X86InterruptUse {
    uint32_t calls = 0;
    bool by_simulator = false;  // served by the simulator's BIOS (else through the image's vector)
};

struct X86CallResult {
    X86CallEnd end = X86CallEnd::Returned;
    uint64_t instructions = 0;
    uint64_t elapsed_ns = 0;
    X86Registers at_entry;   // what the called code was given
    X86Registers at_end;     // what the called code left (at its far return, or where it stopped)
    X86Registers caller;     // what the caller has once the call is over (Returned only)
    // Where it stopped, and the range of instruction addresses in that code segment over
    // its last X86_LOOP_WINDOW instructions: the loop it was spinning in.
    uint16_t loop_cs = 0, loop_first_ip = 0, loop_last_ip = 0;
    std::map<uint16_t, X86PortUse> ports;
    std::map<uint8_t, X86InterruptUse> interrupts;
    std::vector<std::string> debug_output;  // lines written to the debug ports 0x402 and 0x500
    std::vector<uint8_t> post_codes;        // bytes written to port 0x80
    // The first byte the code wrote into the ROM window C000:0000-FFFF: an image that keeps
    // its data in its own segment expects to run from a RAM copy.
    bool rom_written = false;
    uint16_t rom_write_offset = 0;
    uint8_t rom_write_value = 0;
};

constexpr uint32_t X86_LOOP_WINDOW = 4096;

// Far call to seg:off with DS = ds from the caller state `caller`: the caller's registers
// (all but AX and the flags) are pushed on its stack, the return address is a sentinel in
// the caller's code segment, and once the code returns there the saved registers are
// popped again from wherever its stack pointer is and the direction flag is cleared.
X86CallResult x86_far_call(Machine& machine, uint16_t seg, uint16_t off, uint16_t ds, const X86Registers& caller,
                           uint64_t instruction_limit = X86_INSTRUCTION_LIMIT);

// "after 5000000 instructions it was spinning at C000:0003, in C000:0003-C000:0003"
std::string describe_stop(const X86CallResult& result);
// "its first write into C000 was 12h at offset 9A30" (empty when it wrote none there)
std::string describe_rom_write(const X86CallResult& result);

// The text row 0 of the colour or mono page holds, printable ASCII only, trailing blanks cut.
std::string text_row_0(const Machine& machine);

// The program's video BIOS restart on the simulated PC: the call traced, and an
// initialisation that does not return ends the run with SIM_EXIT_BIOS_HUNG and says where
// on standard error, as a real card would hang the PC there.
void run_video_bios_initialisation(Machine& machine, uint16_t seg, uint16_t off, uint16_t ds);

}  // namespace sim
