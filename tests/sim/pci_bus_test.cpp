// The simulated PC's PCI bus: the setting's grammar, the configuration space its display
// controllers show through mechanism 1 and through the PCI BIOS, with the 32-bit registers
// the BIOS uses, both for the program (the seam) and for an option ROM in the emulated x86,
// and the bus, device and function the restart hands the image in AX.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/pc.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/pci_bus.h"
#include "pc/sim/restart/x86_restart.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
// A setting that is refused fails the test, yet a bus is still returned.
sim::PciBus bus_of(const char* setting) {
    sim::PciBus bus;
    EXPECT_TRUE(sim::parse_pci_setting(setting, bus)) << setting;
    return bus;
}

TEST(PciSettingTest, AdaptersInOrderWithOptionalSubsystems) {
    const sim::PciBus bus = bus_of("1234:1111/1AF4:1100,10de:0a20");
    // Stops the test here on a wrong count, before the entries are indexed.
    ASSERT_EQ(bus.count, 2u);
    EXPECT_EQ(bus.adapters[0].vendor, 0x1234);
    EXPECT_EQ(bus.adapters[0].device, 0x1111);
    EXPECT_EQ(bus.adapters[0].subsystem_vendor, 0x1AF4);
    EXPECT_EQ(bus.adapters[0].subsystem, 0x1100);
    EXPECT_EQ(bus.adapters[1].vendor, 0x10DE);
    EXPECT_EQ(bus.adapters[1].subsystem_vendor, 0);
}

TEST(PciSettingTest, RefusesAnythingElse) {
    std::string too_many;
    // The `<=` makes the list one adapter longer than the maximum, so only its length can be the
    // reason for the refusal.
    for (size_t i = 0; i <= sim::PCI_MAX_ADAPTERS; ++i) too_many += (i ? "," : "") + std::string("1234:1111");
    // Covers a missing device, fields of the wrong length, a digit that isn't hexadecimal, and
    // separators with nothing beside them. Vendor FFFFh is refused as well: it is what a read of
    // an absent device returns, so such an adapter would look like an empty slot.
    for (const std::string& bad : {std::string(""), std::string("1234"), std::string("1234:11111"),
                                   std::string("12345:1111"), std::string("1234:111g"), std::string("1234:1111;"),
                                   std::string(",1234:1111"), std::string("1234:1111/"), std::string("FFFF:0000"),
                                   too_many}) {
        sim::PciBus bus;
        EXPECT_FALSE(sim::parse_pci_setting(bad.c_str(), bus)) << bad;
    }
}

// A machine with `setting` on its PCI bus, installed behind the seam.
struct PciPc : testing_support::SimPc {
    explicit PciPc(const char* setting, std::unique_ptr<sim::RomWindowDevice> rom = nullptr)
        : SimPc(config_with(setting), std::move(rom)) {}
    // Takes the registers by value and sets AX itself, so a caller fills in only the arguments and
    // can reuse the same block for several calls.
    pc::Regs bios(uint8_t function, pc::Regs r = {}) {
        r.ax = pc::Regs::pair(sim::PCI_BIOS_FUNCTIONS, function);
        pc::intcall(0x1A, r, r);
        return r;
    }

private:
    // Static because it runs while the base class's arguments are evaluated, before any part of
    // the object has been constructed. A null setting leaves the configuration without a bus,
    // unlike an empty string, which the parser refuses.
    static sim::Config config_with(const char* setting) {
        sim::Config c;
        if (setting) {
            EXPECT_TRUE(sim::parse_pci_setting(setting, c.pci));
        }
        return c;
    }
};

TEST(PciBiosTest, NoBusMeansEveryFunctionIsUnknown) {
    // The variable has the same name as the namespace. `pc::Regs` below still works, because
    // lookup of a name before `::` ignores variables.
    PciPc pc(nullptr);
    testing_support::for_each_case({0x01, 0x03, 0x09}, [&](int function) {
        const pc::Regs r = pc.bios(uint8_t(function));
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ah(), 0x81);
    });
}

TEST(PciBiosTest, InstallationCheckFindsAndReads) {
    PciPc pc("1234:1111/1af4:1100,1013:00b8");
    const pc::Regs present = pc.bios(0x01);
    EXPECT_FALSE(present.carry());
    EXPECT_EQ(present.ah(), 0);
    // The four letters lie in EDX lowest byte first: 50h 'P', 43h 'C', 49h 'I', 20h ' '.
    EXPECT_EQ(present.edx(), 0x20494350u) << "\"PCI \" in EDX, high half included";
    EXPECT_EQ(present.al() & 1, 1) << "mechanism 1";
    EXPECT_EQ(present.cl(), 0) << "bus 0 is the last";

    // The class code's base class lies in ECX's upper half.
    pc::Regs find;
    // The class code is 24 bits, 030000h for a VGA display controller: 03h goes in the upper half
    // of ECX, and the subclass and programming interface, both zero, in CX.
    find.cx = 0x0000, find.ecx_high = 0x0003;
    for (uint16_t index = 0; index < 3; ++index) {
        // SI selects the nth match, counted from zero. With two adapters, index 2 is the first
        // that must fail, which is how a program knows it has seen them all.
        find.si = index;
        const pc::Regs r = pc.bios(0x03, find);
        if (index < 2) {
            EXPECT_FALSE(r.carry()) << index;
            // BX packs the bus into BH, the device into bits 3 to 7 and the function into bits 0
            // to 2, so device 1 is 0008h and device 2 is 0010h.
            EXPECT_EQ(r.bx, uint16_t((index + 1) << 3)) << "bus 0, devices 1 and 2";
        } else {
            EXPECT_TRUE(r.carry());
            EXPECT_EQ(r.ah(), 0x86) << "device not found";
        }
    }
    find.ecx_high = 0, find.si = 0;
    EXPECT_TRUE(pc.bios(0x03, find).carry()) << "class 000000 is not a display controller";

    pc::Regs by_id;
    by_id.dx = 0x1013, by_id.cx = 0x00B8;
    EXPECT_EQ(pc.bios(0x02, by_id).bx, 0x0010);

    struct Read { uint8_t function; uint16_t bdf, reg; uint32_t value; bool carry; };
    // An absent device or function isn't an error: 0018h (device 3) and 0009h (device 1, function
    // 1) read as all ones with carry clear. Carry is set for a register that isn't aligned to the
    // access width or lies beyond FFh.
    const Read reads[] = {
        {.function = 0x0A, .bdf = 0x0008, .reg = 0x00, .value = 0x11111234, .carry = false},
        {.function = 0x09, .bdf = 0x0008, .reg = 0x02, .value = 0x1111, .carry = false},
        {.function = 0x08, .bdf = 0x0008, .reg = 0x0B, .value = 0x03, .carry = false},
        {.function = 0x0A, .bdf = 0x0008, .reg = 0x2C, .value = 0x11001AF4, .carry = false},
        {.function = 0x0A, .bdf = 0x0010, .reg = 0x08, .value = 0x03000000, .carry = false},
        {.function = 0x09, .bdf = 0x0018, .reg = 0x00, .value = 0xFFFF, .carry = false},
        {.function = 0x09, .bdf = 0x0009, .reg = 0x00, .value = 0xFFFF, .carry = false},
        {.function = 0x09, .bdf = 0x0008, .reg = 0x01, .value = 0, .carry = true},
        {.function = 0x0A, .bdf = 0x0008, .reg = 0x02, .value = 0, .carry = true},
        {.function = 0x08, .bdf = 0x0008, .reg = 0x100, .value = 0, .carry = true},
    };
    const auto name = [](const Read& read) {
        return (testing::Message() << "function " << int(read.function) << " bdf " << read.bdf << " reg " << read.reg)
            .GetString();
    };
    testing_support::for_each_case(reads, name, [&](const Read& read) {
        pc::Regs in;
        in.bx = read.bdf, in.di = read.reg;
        const pc::Regs r = pc.bios(read.function, in);
        EXPECT_EQ(r.carry(), read.carry);
        if (read.carry) {
            EXPECT_EQ(r.ah(), 0x87) << "bad register number";
            return;
        }
        // The access width decides where the result is: a byte in CL, a word in CX, a double word
        // in the whole of ECX.
        const uint32_t got = read.function == 0x08 ? r.cl() : read.function == 0x09 ? r.cx : r.ecx();
        EXPECT_EQ(got, read.value);
    });
}

TEST(PciBiosTest, RomBarSizesAsA128KilobyteDecoder) {
    PciPc pc("1234:1111");
    pc::Regs w;
    // Writing all ones is how a program sizes a base address register: the address bits that the
    // decoder doesn't compare read back as zero.
    w.bx = 0x0008, w.di = 0x30, w.cx = 0xFFFF, w.ecx_high = 0xFFFF;
    EXPECT_FALSE(pc.bios(0x0D, w).carry());
    pc::Regs r;
    r.bx = 0x0008, r.di = 0x30;
    // The address part reads back as FFFE0000h, whose two's complement is 20000h = 128 KB. Bit 0
    // is the ROM's enable bit, which keeps the 1 written to it.
    EXPECT_EQ(pc.bios(0x0A, r).ecx(), 0xFFFE0001u);
    r.di = 0x00;
    w.di = 0x00;
    pc.bios(0x0D, w);
    EXPECT_EQ(pc.bios(0x0A, r).ecx(), 0x11111234u) << "the IDs are read-only";
}

TEST(PciMechanism1Test, AddressRegisterTakesDoubleWordsDataPortAnyWidth) {
    sim::PciBus bus = bus_of("1234:1111");
    uint32_t v = 0;
    EXPECT_FALSE(sim::pci_port_write(bus, 0xCF8, 0x12, 1)) << "a byte at CF8h is the ISA bus's";
    // Bit 31 enables configuration cycles and the device number starts at bit 11, so 80000800h is
    // bus 0, device 1, register 0.
    ASSERT_TRUE(sim::pci_port_write(bus, 0xCF8, 0x80000800, 4));
    ASSERT_TRUE(sim::pci_port_read(bus, 0xCF8, 4, v));
    EXPECT_EQ(v, 0x80000800u);
    ASSERT_TRUE(sim::pci_port_read(bus, 0xCFC, 4, v));
    EXPECT_EQ(v, 0x11111234u);
    ASSERT_TRUE(sim::pci_port_read(bus, 0xCFE, 2, v));
    // The data port's low two address bits choose the bytes within the selected double word. Of
    // 11111234h, CFEh gives the upper word 1111h, and CFDh below gives byte 1, 12h.
    EXPECT_EQ(v, 0x1111u);
    ASSERT_TRUE(sim::pci_port_read(bus, 0xCFD, 1, v));
    EXPECT_EQ(v, 0x12u);
    sim::pci_port_write(bus, 0xCF8, 0x80001000, 4);  // device 2: nothing there
    sim::pci_port_read(bus, 0xCFC, 4, v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    sim::pci_port_write(bus, 0xCF8, 0x00000800, 4);  // enable bit clear: no configuration cycle
    sim::pci_port_read(bus, 0xCFC, 2, v);
    EXPECT_EQ(v, 0xFFFFu);
}

// An image at C000 whose entry runs `code`; the chip is the rest erased.
std::unique_ptr<sim::PlainRom> rom_with(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> chip(rombuild::CHIP_BYTES, rombuild::ERASED_BYTE);
    // The option ROM header: the signature 55h AAh, then the length in units of 512 bytes. The
    // entry point follows at offset 3, where the code is copied and where the tests call.
    chip[0] = 0x55, chip[1] = 0xAA, chip[2] = 1;
    std::copy(code.begin(), code.end(), chip.begin() + 3);
    return std::make_unique<sim::PlainRom>(std::move(chip));
}

// mov bx,B800 / mov es,bx / mov es:[0],ax / retf: AX at entry onto the screen.
const std::vector<uint8_t> STORE_AX = {0xBB, 0x00, 0xB8, 0x8E, 0xC3, 0x26, 0xA3, 0x00, 0x00, 0xCB};

TEST(PciRestartTest, ImageIsEnteredWithThePrimaryAdaptersAddressInAx) {
    struct Case { const char* setting; uint16_t ax; };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.setting ? c.setting : "no PCI bus"); };
    testing_support::for_each_case({Case{"1013:00b8,1234:1111", 0x0008}, Case{nullptr, 0x0000}},
                                   case_name, [&](const Case& c) {
        PciPc pc(c.setting, rom_with(STORE_AX));
        // The image's only effect is to store the AX it was entered with in the first text cell,
        // so the word read back from video memory is that entry value. The first adapter in the
        // setting is the primary one, hence 0008h for device 1.
        sim::run_video_bios_initialisation(pc.m, 0xC000, 3, 0xC000);
        EXPECT_EQ(pc.m.load<uint16_t>(sim::VIDEO_COLOUR_BASE), c.ax);
    });
}

TEST(PciRestartTest, ImageGetsThe32BitRegistersOfThePciBios) {
    // mov ax,B101 / int 1Ah / mov bx,B800 / mov es,bx / mov es:[0],edx / retf
    const std::vector<uint8_t> code = {0xB8, 0x01, 0xB1, 0xCD, 0x1A, 0xBB, 0x00, 0xB8, 0x8E,
                                       0xC3, 0x66, 0x26, 0x89, 0x16, 0x00, 0x00, 0xCB};
    PciPc pc("1234:1111", rom_with(code));
    const sim::X86CallResult r = sim::x86_far_call(pc.m, 0xC000, 3, 0xC000, sim::program_registers(pc.m));
    // Checked before the screen is read, so that a run which stopped early is reported with its
    // reason and not as a wrong value.
    ASSERT_EQ(r.end, sim::X86CallEnd::Returned) << sim::describe_stop(r);
    // The 66h prefix makes the image store all 32 bits of EDX. If the emulated interrupt passed on
    // only DX, the upper half, 2049h, would be missing here.
    EXPECT_EQ(pc.m.load<uint32_t>(sim::VIDEO_COLOUR_BASE), 0x20494350u);
}

}  // namespace
