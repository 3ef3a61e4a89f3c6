// The DOS programs' start-up on an 8086, an 80286 and a 386: each EXE loaded as DOS loads
// it (a program segment prefix, an environment with the program's path after it, DS = ES
// = the prefix, CS:IP and SS:SP from the header) and run from its entry in libx86emu.
// The processors are modelled where the start-up tells them apart, FLAGS bits 12-15 as
// PUSHF stores them: always 1 on an 8086, always 0 on an 80286 in real mode, and on a 386
// IOPL and NT (bits 12-14) as the last POPF loaded them (libx86emu's own POPF and PUSHF
// keep only the nine status and control flags, so by itself it would pass for a 286). On
// the two older ones every instruction is also checked to be one that processor has. On the older two the program must
// write its refusal through DOS and end with exit code 11; on the 386 it must reach the
// rest of the start-up with nothing written and the registers as DOS gave them.
#include <elf.h>
#include <gtest/gtest.h>
#include <x86emu.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

enum class Cpu { I8086, I80286, I80386 };

constexpr uint16_t ENVIRONMENT_SEGMENT = 0x0F00;
constexpr uint16_t PSP_SEGMENT = 0x1000;
constexpr uint16_t LOAD_SEGMENT = PSP_SEGMENT + 0x10;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t ENTRY_FLAGS = 0x0202;  // interrupts enabled, as DOS starts a program
constexpr uint16_t FLAGS_TOP_NIBBLE = 0xF000;
constexpr uint16_t IOPL_AND_NT = 0x7000;
constexpr uint64_t INSTRUCTION_LIMIT = 100000;

uint16_t word_at(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// The address of a symbol of the program's ELF file (its code offset); 0 when not there.
uint32_t elf_symbol(const std::string& elf, const char* name) {
    if (elf.size() < sizeof(Elf32_Ehdr)) return 0;
    Elf32_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf32_Shdr section;
        std::memcpy(&section, elf.data() + header.e_shoff + i * header.e_shentsize, sizeof section);
        if (section.sh_type != SHT_SYMTAB) continue;
        Elf32_Shdr strings;
        std::memcpy(&strings, elf.data() + header.e_shoff + section.sh_link * header.e_shentsize, sizeof strings);
        for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= section.sh_size; at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            std::memcpy(&symbol, elf.data() + section.sh_offset + at, sizeof symbol);
            if (std::strcmp(elf.data() + strings.sh_offset + symbol.st_name, name) == 0) return symbol.st_value;
        }
    }
    return 0;
}

// How the program is started: the path DOS puts after the environment, or none (DOS 2),
// or no environment at all.
enum class Environment { WithPath, WithoutPath, None };

struct StartUp {
    std::string written;     // through INT 21h
    int exit_code = -1;      // AL of INT 21h 4Ch
    bool reached_386 = false;
    std::string fault;       // an instruction the processor lacks, or anything unexpected
    uint16_t ds = 0, es = 0, ss = 0, sp = 0, flags = 0;
};

struct Machine {
    Cpu cpu = Cpu::I80386;
    uint32_t entry_386 = 0;  // linear address of the 386 part of the start-up
    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20, 0);
    StartUp run;
    uint64_t instructions = 0;
    uint16_t top_nibble = 0;    // FLAGS bits 12-15 as the processor shows them
    bool pushed_flags = false;  // the instruction just run was PUSHF

    uint32_t linear(uint16_t seg, uint16_t off) const { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
    std::string fault_at(const char* what, uint16_t cs, uint16_t ip) const {
        char text[96];
        std::snprintf(text, sizeof text, "%s at %04X:%04X (byte %02X)", what, cs, ip, memory[linear(cs, ip)]);
        return text;
    }
};

Machine& machine_of(x86emu_t* emu) { return *static_cast<Machine*>(emu->_private); }

unsigned on_memory(x86emu_t* emu, u32 address, u32* value, unsigned type) {
    Machine& m = machine_of(emu);
    const unsigned width = type & 0xFF;
    const unsigned bytes = width == X86EMU_MEMIO_32 ? 4 : width == X86EMU_MEMIO_16 ? 2 : 1;
    switch (type & ~0xFFu) {
    case X86EMU_MEMIO_R:
    case X86EMU_MEMIO_X: {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(m.memory[(address + i) & 0xFFFFF]) << (8 * i);
        *value = v;
        break;
    }
    case X86EMU_MEMIO_W:
        for (unsigned i = 0; i < bytes; ++i) m.memory[(address + i) & 0xFFFFF] = uint8_t(*value >> (8 * i));
        break;
    default:
        if (m.run.fault.empty()) m.run.fault = "an I/O port access";
        x86emu_stop(emu);
        break;
    }
    return 0;
}

int on_interrupt(x86emu_t* emu, u8 number, unsigned type) {
    Machine& m = machine_of(emu);
    auto& x = emu->x86;
    const uint8_t service = uint8_t(x.R_AX >> 8);
    if ((type & 0xFF) != INTR_TYPE_SOFT || number != 0x21) {
        m.run.fault = "interrupt " + std::to_string(number);
    } else if (service == 0x02) {
        m.run.written += char(x.R_DX & 0xFF);
        return 1;
    } else if (service == 0x09) {
        for (uint16_t at = uint16_t(x.R_DX); m.memory[m.linear(uint16_t(x.R_DS), at)] != '$'; ++at)
            m.run.written += char(m.memory[m.linear(uint16_t(x.R_DS), at)]);
        return 1;
    } else if (service == 0x4C) {
        m.run.exit_code = x.R_AX & 0xFF;
    } else {
        m.run.fault = "INT 21h service " + std::to_string(service);
    }
    x86emu_stop(emu);
    return 1;
}

// Opcodes (after segment, lock and repeat prefixes) that an 8086 lacks: the 80186's
// additions, and what came with the 80286 and the 386 (0Fh, the size and FS/GS prefixes).
bool new_on_80186(uint8_t op) { return (op >= 0x60 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9; }
bool new_on_386(uint8_t op) { return op == 0x66 || op == 0x67 || op == 0x64 || op == 0x65 || op == 0x0F; }

int on_instruction(x86emu_t* emu) {
    Machine& m = machine_of(emu);
    auto& x = emu->x86;
    const uint16_t cs = uint16_t(x.R_CS), ip = uint16_t(x.R_IP);
    if (m.linear(cs, ip) == m.entry_386) {
        m.run.reached_386 = true;
        m.run.ds = uint16_t(x.R_DS), m.run.es = uint16_t(x.R_ES), m.run.ss = uint16_t(x.R_SS);
        m.run.sp = uint16_t(x.R_SP), m.run.flags = uint16_t((x.R_FLG & ~uint32_t(FLAGS_TOP_NIBBLE)) | m.top_nibble);
        return 1;
    }
    if (++m.instructions > INSTRUCTION_LIMIT) {
        m.run.fault = "no end after " + std::to_string(INSTRUCTION_LIMIT) + " instructions";
        return 1;
    }
    // The word the PUSHF just run stored gets bits 12-15 as this processor shows them.
    if (m.pushed_flags) {
        const uint32_t top = m.linear(uint16_t(x.R_SS), uint16_t(x.R_SP));
        m.memory[(top + 1) & 0xFFFFF] = uint8_t((m.memory[(top + 1) & 0xFFFFF] & 0x0F) | m.top_nibble >> 8);
        m.pushed_flags = false;
    }
    uint16_t at = ip;
    uint8_t op = m.memory[m.linear(cs, at)];
    while (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0xF0 || op == 0xF2 || op == 0xF3)
        op = m.memory[m.linear(cs, ++at)];
    if (m.cpu != Cpu::I80386 && (new_on_386(op) || (m.cpu == Cpu::I8086 && new_on_80186(op)))) {
        m.run.fault = m.fault_at(m.cpu == Cpu::I8086 ? "not an 8086 instruction" : "not an 80286 instruction", cs, ip);
        return 1;
    }
    if (op == 0x9C) m.pushed_flags = true;
    // A 386 in real mode loads IOPL and NT with POPF; an 8086 and an 80286 keep theirs.
    if (op == 0x9D && m.cpu == Cpu::I80386) {
        const uint32_t top = m.linear(uint16_t(x.R_SS), uint16_t(x.R_SP));
        m.top_nibble = uint16_t((m.memory[(top + 1) & 0xFFFFF] << 8) & IOPL_AND_NT);
    }
    return 0;
}

struct Program {
    std::string exe, elf;
};

Program read_program(const std::string& name) {
    const std::string base = std::string(DOS_BUILD_DIR) + "/" + name;
    return {testing_support::file_bytes(base + ".EXE"), testing_support::file_bytes(base + ".elf")};
}

StartUp start(const Program& program, Cpu cpu, Environment environment, const std::string& path) {
    const std::string& exe = program.exe;
    StartUp failed;
    if (exe.size() < 0x1C || exe[0] != 'M' || exe[1] != 'Z') {
        failed.fault = "not an MZ executable";
        return failed;
    }
    if (word_at(exe, 0x06) != 0) {
        failed.fault = "segment relocations";
        return failed;
    }
    const uint16_t last_page = word_at(exe, 0x02), pages = word_at(exe, 0x04);
    const size_t file_bytes = last_page != 0 ? (pages - 1) * 512u + last_page : pages * 512u;
    const size_t header_bytes = word_at(exe, 0x08) * 16u;

    Machine m;
    m.cpu = cpu;
    m.top_nibble = cpu == Cpu::I8086 ? FLAGS_TOP_NIBBLE : 0;
    m.entry_386 = m.linear(LOAD_SEGMENT, uint16_t(elf_symbol(program.elf, "dosrt_entry_386")));
    std::memcpy(&m.memory[m.linear(LOAD_SEGMENT, 0)], exe.data() + header_bytes, file_bytes - header_bytes);

    // The prefix: INT 20h at its start, the environment's segment at 2Ch, an empty tail.
    const uint32_t psp = m.linear(PSP_SEGMENT, 0);
    m.memory[psp] = 0xCD, m.memory[psp + 1] = 0x20;
    const uint16_t env = environment == Environment::None ? 0 : ENVIRONMENT_SEGMENT;
    m.memory[psp + PSP_ENVIRONMENT] = uint8_t(env), m.memory[psp + PSP_ENVIRONMENT + 1] = uint8_t(env >> 8);
    m.memory[psp + 0x81] = 0x0D;
    std::string block = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\DOS" + '\0' + '\0';
    if (environment == Environment::WithPath)
        block += std::string("\x01\x00", 2) + path + '\0';
    else
        block += std::string("\x00\x00", 2);
    std::memcpy(&m.memory[m.linear(ENVIRONMENT_SEGMENT, 0)], block.data(), block.size());

    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    emu->_private = &m;
    x86emu_set_memio_handler(emu, on_memory);
    x86emu_set_intr_handler(emu, on_interrupt);
    x86emu_set_code_handler(emu, on_instruction);
    auto& x = emu->x86;
    x86emu_set_seg_register(emu, x.R_CS_SEL, uint16_t(LOAD_SEGMENT + word_at(exe, 0x16)));
    x86emu_set_seg_register(emu, x.R_SS_SEL, uint16_t(LOAD_SEGMENT + word_at(exe, 0x0E)));
    x86emu_set_seg_register(emu, x.R_DS_SEL, PSP_SEGMENT);
    x86emu_set_seg_register(emu, x.R_ES_SEL, PSP_SEGMENT);
    x.R_EIP = word_at(exe, 0x14);
    x.R_ESP = word_at(exe, 0x10);
    x.R_EFLG = ENTRY_FLAGS;
    x86emu_run(emu, 0);
    x86emu_done(emu);
    if (m.entry_386 == m.linear(LOAD_SEGMENT, 0)) m.run.fault += " (no dosrt_entry_386 in the ELF file)";
    return m.run;
}

const char* cpu_name(Cpu cpu) { return cpu == Cpu::I8086 ? "8086" : cpu == Cpu::I80286 ? "80286" : "386"; }

TEST(DosCpuCheck, AnOlderProcessorIsToldWhatTheProgramNeeds) {
    struct Case {
        const char* program;
        Cpu cpu;
        Environment environment;
        const char* path;
        const char* written;
    };
    const Case cases[] = {
        {"TARNWICK", Cpu::I8086, Environment::WithPath, "C:\\TARNWICK.EXE", "TARNWICK needs an 80386 or later.\r\n"},
        {"TARNWICK", Cpu::I80286, Environment::WithPath, "A:\\UPDATE\\TARNWICK.EXE",
         "TARNWICK needs an 80386 or later.\r\n"},
        {"ROMTOOL", Cpu::I8086, Environment::WithPath, "c:\\tools/romtool.exe", "ROMTOOL needs an 80386 or later.\r\n"},
        {"ROMTOOL", Cpu::I80286, Environment::WithPath, "B:ROMTOOL.EXE", "ROMTOOL needs an 80386 or later.\r\n"},
        {"TWSIM", Cpu::I8086, Environment::WithPath, "TWSIM.EXE", "TWSIM needs an 80386 or later.\r\n"},
        {"TWSIM", Cpu::I80286, Environment::WithPath, "C:\\TEST\\TWSIM", "TWSIM needs an 80386 or later.\r\n"},
        // DOS 2 gives no path after the environment; a program may have no environment.
        {"TARNWICK", Cpu::I8086, Environment::WithoutPath, "", "This program needs an 80386 or later.\r\n"},
        {"TARNWICK", Cpu::I80286, Environment::None, "", "This program needs an 80386 or later.\r\n"},
        {"TARNWICK", Cpu::I8086, Environment::WithPath, "C:\\", "This program needs an 80386 or later.\r\n"},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        SCOPED_TRACE(std::string(c.program) + " on an " + cpu_name(c.cpu));
        const StartUp run = start(read_program(c.program), c.cpu, c.environment, c.path);
        EXPECT_EQ(run.fault, "");
        EXPECT_FALSE(run.reached_386);
        EXPECT_EQ(run.written, c.written);
        EXPECT_EQ(run.exit_code, 11);
    });
}

TEST(DosCpuCheck, A386GoesOnWithNothingWrittenAndTheRegistersAsDosGaveThem) {
    for (const char* name : {"TARNWICK", "TWSIM", "ROMTOOL"}) {
        SCOPED_TRACE(name);
        const Program program = read_program(name);
        const StartUp run = start(program, Cpu::I80386, Environment::WithPath, std::string("C:\\") + name + ".EXE");
        EXPECT_EQ(run.fault, "");
        ASSERT_TRUE(run.reached_386) << run.written << " exit " << run.exit_code;
        EXPECT_EQ(run.written, "");
        EXPECT_EQ(run.exit_code, -1);
        EXPECT_EQ(run.ds, PSP_SEGMENT);
        EXPECT_EQ(run.es, PSP_SEGMENT);
        EXPECT_EQ(run.ss, LOAD_SEGMENT + word_at(program.exe, 0x0E));
        EXPECT_EQ(run.sp, word_at(program.exe, 0x10));
        EXPECT_EQ(run.flags & ~0x08D5u, ENTRY_FLAGS) << "IOPL and NT as they were, interrupts still enabled";
    }
}

}  // namespace
