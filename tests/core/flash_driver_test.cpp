// The flash driver (command protocol, identification, page programming and polling) against
// every chip row of the simulated card, seen on the bus, in the array, in the card file and
// in the trace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "flash/page_write.h"
#include "flash/protocol.h"
#include "machine/clock.h"
#include "machine/hardware.h"
#include "optionrom/host/rom_builder.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/shadow.h"
#include "pc/sim/board/timing.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using sim::BusEvent;
using sim::ChipRow;
using testing_support::chip_row;
using testing_support::file_bytes;
using testing_support::flash_chip_rows;
using testing_support::for_each_case;
using testing_support::TempDir;

std::string timing_name(sim::ChipTimingMode timing) {
    return timing == sim::ChipTimingMode::Worst ? "worst timing" : "typical timing";
}
std::string mode_name(int16_t mode) { return "mode " + std::to_string(mode); }
std::string hex_offset(uint16_t offset) {
    std::ostringstream s;
    s << "at " << std::hex << offset;
    return s.str();
}

// Records the interrupt flag at every window cycle, then hands the cycle to the card.
class FlagWatchingCard : public sim::RomWindowDevice {
public:
    explicit FlagWatchingCard(std::unique_ptr<sim::FlashCard> card) : card_(std::move(card)) {}
    uint8_t bus_read(uint16_t offset, sim::Machine& m) override {
        flags.push_back(m.interrupt_flag());
        return card_->bus_read(offset, m);
    }
    void bus_write(uint16_t offset, uint8_t value, sim::Machine& m) override {
        flags.push_back(m.interrupt_flag());
        card_->bus_write(offset, value, m);
    }
    uint8_t inspect(uint16_t offset, const sim::Machine& m) const override { return card_->inspect(offset, m); }
    sim::FlashCard& card() { return *card_; }
    std::vector<bool> flags;  // one per window cycle, in order

private:
    std::unique_ptr<sim::FlashCard> card_;
};

// A PC with the demo card on one chip row, every window cycle logged and its interrupt
// flag watched.
class Pc : public testing_support::SimPc {
public:
    explicit Pc(const ChipRow& r, sim::ChipFault fault = {}, std::optional<sim::FlashNonVolatile> state = {},
                const sim::Config& config = {})
        : Pc(std::make_unique<sim::FlashCard>(r, fault, rombuild::build_demo_chip(),
                                              state.value_or(sim::FlashNonVolatile{r.sdp_at_shipment, 0}),
                                              config.timing),
             config) {}
    explicit Pc(std::unique_ptr<sim::FlashCard> card, const sim::Config& config = {})
        : Pc(new FlagWatchingCard(std::move(card)), config) {}
    ~Pc() { m.set_bus_log(nullptr); }

    sim::FlashCard& card() { return watcher->card(); }
    const sim::FlashChip& chip() { return card().chip(); }
    uint8_t array(uint32_t address) { return card().bytes()[address]; }
    // The window cycles of the log from `first` on.
    std::vector<BusEvent> window(size_t first = 0) const {
        std::vector<BusEvent> w;
        for (size_t i = first; i < log.size(); ++i)
            if (log[i].kind == BusEvent::Kind::RomRead || log[i].kind == BusEvent::Kind::RomWrite) w.push_back(log[i]);
        return w;
    }

    FlagWatchingCard* watcher;  // owned by the machine
    std::vector<BusEvent> log;

private:
    Pc(FlagWatchingCard* card, const sim::Config& config)
        : SimPc(config, std::unique_ptr<sim::RomWindowDevice>(card)), watcher(card) {
        m.set_bus_log(&log);
    }
};

BusEvent w(uint32_t address, uint8_t value) { return BusEvent{BusEvent::Kind::RomWrite, address, value, 0}; }
BusEvent r(uint32_t address) { return BusEvent{BusEvent::Kind::RomRead, address, 0, 0}; }

// Kind and address always; the value of writes (what a read gives is the chip's business).
void expect_cycles(const std::vector<BusEvent>& got, const std::vector<BusEvent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "window cycle " << i);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].address, want[i].address);
        if (want[i].kind == BusEvent::Kind::RomWrite) {
            EXPECT_EQ(got[i].value, want[i].value);
        }
    }
}

const std::vector<BusEvent> UNLOCK = {w(0x5555, 0xAA), w(0x2AAA, 0x55)};
std::vector<BusEvent> operator+(std::vector<BusEvent> a, const std::vector<BusEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> page_data(uint16_t offset) {
    std::vector<uint8_t> d(FLASH_PAGE_SIZE);
    for (uint32_t i = 0; i < FLASH_PAGE_SIZE; ++i) d[i] = uint8_t(offset * 3 + i * 11 + 0x5A);
    return d;
}

// What a page write leaves in a byte it did not load, by the row's rule.
uint8_t left_unloaded(sim::UnloadedBytes rule, uint8_t before) {
    switch (rule) {
    case sim::UnloadedBytes::Erased: return 0xFF;
    case sim::UnloadedBytes::KeepOld: return before;
    case sim::UnloadedBytes::Indeterminate: return uint8_t(~before);
    }
    return before;
}

int count_lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- identification ------------------------------------------------------------------------

TEST(FlashDriverTest, Mode2MakesThreeEntryWritesAndEveryOtherModeSix) {
    const auto six = UNLOCK + std::vector<BusEvent>{w(0x5555, 0x80)} + UNLOCK + std::vector<BusEvent>{w(0x5555, 0x60)};
    const auto three = UNLOCK + std::vector<BusEvent>{w(0x5555, 0x90)};
    // The bytes at the command addresses and offsets 0 and 1 are read before the entry, and
    // offsets 0 and 1 again after the exit (a chip answered: nothing is put back).
    const auto before = std::vector<BusEvent>{r(0x5555), r(0x2AAA), r(0), r(1)};
    const auto tail = std::vector<BusEvent>{r(0), r(1)} + UNLOCK + std::vector<BusEvent>{w(0x5555, 0xF0)} +
                      std::vector<BusEvent>{r(0), r(1)};
    const ChipRow& sst = chip_row("sst29ee010");
    for_each_case({int16_t(2), int16_t(1), int16_t(0), int16_t(3), int16_t(-1)}, mode_name, [&](int16_t mode) {
        Pc pc(sst);
        uint8_t manufacturer = 0, device = 0;
        EXPECT_EQ(flash_read_id(mode, manufacturer, device), FLASH_ID_ANSWERED);
        expect_cycles(pc.window(), before + (mode == FLASH_ID_MODE_3BYTE ? three : six) + tail);
        EXPECT_EQ(manufacturer, sst.manufacturer_id) << "the SST part answers both";
        EXPECT_EQ(device, sst.device_id);
    });
}

TEST(FlashDriverTest, EachChipIsIdentifiedTheWayTheCallerTriesIt) {
    ChipRow winbond_later = chip_row("w29ee011");
    winbond_later.id_entry_3write = true;
    struct Codes {
        uint8_t manufacturer, device;
    };
    constexpr Codes SIGNATURE{0x55, 0xAA};  // a window left in read mode: the video BIOS's first bytes
    const auto codes = [](const ChipRow& row) { return Codes{row.manufacturer_id, row.device_id}; };
    const ChipRow& sst = chip_row("sst29ee010");
    const ChipRow& winbond = chip_row("w29ee011");
    const ChipRow& atmel = chip_row("at29c010a");
    struct Case {
        const ChipRow& chip;
        Codes mode_3byte, mode_6byte;
        sim::ChipTimingMode timing;
    };
    std::vector<Case> cases;
    for (const auto timing : {sim::ChipTimingMode::Typical, sim::ChipTimingMode::Worst}) {
        cases.push_back({sst, codes(sst), codes(sst), timing});
        cases.push_back({winbond, SIGNATURE, codes(winbond), timing});  // silent to the three-write entry
        cases.push_back({winbond_later, codes(winbond), codes(winbond), timing});
        cases.push_back({atmel, codes(atmel), SIGNATURE, timing});
        cases.push_back({chip_row("rom"), SIGNATURE, SIGNATURE, timing});
    }
    const auto name = [](const Case& c) {
        return std::string(c.chip.name) + (c.chip.id_entry_3write ? "" : " (no three-write entry)") + ", " +
               timing_name(c.timing);
    };
    for_each_case(cases, name, [&](const Case& c) {
        sim::Config config;
        config.timing = c.timing;
        Pc pc(c.chip, {}, std::nullopt, config);
        for_each_case({FLASH_ID_MODE_3BYTE, FLASH_ID_MODE_6BYTE}, mode_name, [&](int16_t mode) {
            const Codes want = mode == FLASH_ID_MODE_3BYTE ? c.mode_3byte : c.mode_6byte;
            uint8_t manufacturer = 0, device = 0;
            const size_t first = pc.log.size();
            const uint64_t called_ns = pc.m.now_ns();
            flash_read_id(mode, manufacturer, device);
            EXPECT_EQ(manufacturer, want.manufacturer);
            EXPECT_EQ(device, want.device);
            // The first call meets a cold clock; each wait still lasts its 10 ms.
            const std::vector<BusEvent> cycles = pc.window(first);
            const size_t entry_end = 4 + (mode == FLASH_ID_MODE_3BYTE ? 3 : 6);
            // Offsets 0 and 1 after the exit; where nothing answered, 5555 too, which does
            // not read as the exit byte the window would keep as RAM.
            const bool answered = want.manufacturer != SIGNATURE.manufacturer;
            ASSERT_EQ(cycles.size(), entry_end + 2 + 3 + 2 + (answered ? 0 : 1));
            EXPECT_GE(cycles[entry_end].at_ns - cycles[entry_end - 1].at_ns, 10'000 * sim::NS_PER_US)
                << "the codes read only after the entry's wait";
            const size_t exit_end = entry_end + 2 + 3;
            EXPECT_GE(cycles[exit_end].at_ns - cycles[exit_end - 1].at_ns, 10'000 * sim::NS_PER_US)
                << "the exit's wait before the window is read again";
            for (size_t i = exit_end; i < cycles.size(); ++i)
                EXPECT_EQ(cycles[i].kind, BusEvent::Kind::RomRead) << "nothing put back on a card";
            EXPECT_LT(pc.m.now_ns() - called_ns, 20'200 * sim::NS_PER_US);
            EXPECT_EQ(pc.chip().state(), sim::FlashState::Read) << "back in read mode";
            EXPECT_EQ(rom_read(0), 0x55);
            EXPECT_EQ(rom_read(1), 0xAA);
        });
        EXPECT_EQ(pc.card().bytes(), rombuild::build_demo_chip()) << "identification writes nothing";
    });
}

// A video BIOS shadowed into RAM at C000: the window ignores the commands and reads as the
// BIOS, and with the copy writable the command bytes land in the BIOS's code.
TEST(FlashDriverTest, AShadowedWindowReadsAsItsBiosAndItsCopyIsPutBack) {
    struct Case {
        sim::ShadowMode shadow;
        int16_t mode;
    };
    std::vector<Case> cases;
    for (const auto shadow : {sim::ShadowMode::Read, sim::ShadowMode::ReadWrite})
        for (const int16_t mode : {FLASH_ID_MODE_3BYTE, FLASH_ID_MODE_6BYTE}) cases.push_back({shadow, mode});
    const auto name = [](const Case& c) {
        return std::string(c.shadow == sim::ShadowMode::ReadWrite ? "readwrite" : "read") + ", mode " +
               std::to_string(c.mode);
    };
    for_each_case(cases, name, [](const Case& c) {
        const int16_t mode = c.mode;
        const bool writable = c.shadow == sim::ShadowMode::ReadWrite;
        sim::Config config;
        config.shadow = c.shadow;
        Pc pc(chip_row("sst29ee010"), {}, std::nullopt, config);
        auto& window = dynamic_cast<sim::ShadowedWindow&>(*pc.m.rom_window());
        const std::vector<uint8_t> copy = window.copy();
        ASSERT_NE(copy[0x5555], FLASH_CMD_ID_EXIT);
        ASSERT_NE(copy[0x2AAA], FLASH_UNLOCK_2);
        uint8_t manufacturer = 0, device = 0;
        flash_read_id(mode, manufacturer, device);
        EXPECT_EQ(manufacturer, 0x55);
        EXPECT_EQ(device, 0xAA);
        EXPECT_EQ(window.copy(), copy) << "the copy's code as it was";
        EXPECT_EQ(pc.card().bytes(), rombuild::build_demo_chip());
        EXPECT_EQ(pc.chip().state(), sim::FlashState::Read);
        // Behind a read-only copy the chip takes the entry and the exit; behind a
        // writable one it sees nothing.
        const size_t chip_writes = mode == FLASH_ID_MODE_3BYTE ? 3 + 3 : 6 + 3;
        EXPECT_EQ(pc.watcher->flags.size(), writable ? 0 : chip_writes);
    });
}

// A part that takes the entry but not the exit: its codes (the Atmel part's) still show at
// the two command addresses, which then read otherwise than before, though the window is no
// RAM copy. Nothing but the two command sequences may reach it.
class IgnoresTheExit : public sim::RomWindowDevice {
public:
    uint8_t bus_read(uint16_t offset, sim::Machine&) override {
        if (!in_id_mode) return 0x00;
        return (offset & 1) ? codes.device_id : codes.manufacturer_id;
    }
    void bus_write(uint16_t offset, uint8_t value, sim::Machine&) override {
        writes.push_back(w(offset, value));
        if (offset == 0x5555 && value == FLASH_CMD_ID_ENTRY) in_id_mode = true;
    }
    uint8_t inspect(uint16_t, const sim::Machine&) const override { return 0x00; }
    const ChipRow& codes = chip_row("at29c010a");
    bool in_id_mode = false;
    std::vector<BusEvent> writes;
};

TEST(FlashDriverTest, BytesPutBackOnlyWhereTheWindowKeptTheCommandsAsRamDoes) {
    auto* part = new IgnoresTheExit;
    testing_support::SimPc pc(sim::Config{}, std::unique_ptr<sim::RomWindowDevice>(part));
    uint8_t manufacturer = 0, device = 0;
    flash_read_id(FLASH_ID_MODE_3BYTE, manufacturer, device);
    EXPECT_EQ(manufacturer, part->codes.manufacturer_id);
    expect_cycles(part->writes, UNLOCK + std::vector<BusEvent>{w(0x5555, FLASH_CMD_ID_ENTRY)} + UNLOCK +
                                    std::vector<BusEvent>{w(0x5555, FLASH_CMD_ID_EXIT)});
}

// A card left showing its codes by an earlier run, whose array holds the exit byte F0 at
// 5555 but not 55 at 2AAA: the bytes read before the entry are its codes, and 5555 reads F0
// after the exit as RAM would. Writing the code back there would start a page load in a
// chip without software data protection; only a window that kept both command bytes, as
// RAM does, has its bytes put back.
TEST(FlashDriverTest, ACardLeftShowingItsCodesGetsNoByteBackWhereItsArrayHoldsTheExitByte) {
    for_each_case(flash_chip_rows(), [](const ChipRow& chip) {
        std::vector<uint8_t> bytes = rombuild::build_demo_chip();
        bytes[0x5555] = FLASH_CMD_ID_EXIT;
        ASSERT_NE(bytes[0x2AAA], FLASH_UNLOCK_2);
        Pc pc(std::make_unique<sim::FlashCard>(chip, sim::ChipFault{}, bytes, sim::FlashNonVolatile{false, 0}));
        // The earlier run: an entry the chip answers, and no exit.
        const int16_t mode = chip.id_entry_3write ? FLASH_ID_MODE_3BYTE : FLASH_ID_MODE_6BYTE;
        flash_unlock();
        if (mode == FLASH_ID_MODE_3BYTE) {
            flash_write_5555(FLASH_CMD_ID_ENTRY);
        } else {
            flash_write_5555(FLASH_CMD_SETUP);
            flash_unlock();
            flash_write_5555(FLASH_CMD_ID_ENTRY_ALT);
        }
        delay(FLASH_COMMAND_WAIT_S);
        ASSERT_NE(rom_read(0x5555), FLASH_CMD_ID_EXIT) << "the codes show";

        const size_t first = pc.log.size();
        uint8_t manufacturer = 0, device = 0;
        flash_read_id(mode, manufacturer, device);
        delay(0.02);  // past any load time-out and write cycle a stray byte would start
        pc.card().settle(pc.m);
        const std::vector<BusEvent> cycles = pc.window(first);
        ASSERT_GE(cycles.size(), 2u);
        EXPECT_EQ(cycles[cycles.size() - 1].kind, BusEvent::Kind::RomRead) << "nothing put back";
        EXPECT_EQ(cycles[cycles.size() - 2].kind, BusEvent::Kind::RomRead) << "nothing put back";
        EXPECT_EQ(pc.chip().state(), sim::FlashState::Read);
        EXPECT_TRUE(pc.card().bytes() == bytes) << "the array as it was";
    });
}

// A card left in ID mode, its protection off and its array holding F0 at 5555 and 55 at
// 2AAA, the very bytes RAM would keep after the commands: before the entry both addresses
// read codes, and after the exit they read as RAM would. The chip answered, so nothing is
// put back, on every chip and in either mode; with the exit ignored, the codes still show
// and the read says so, with nothing written but the commands.
TEST(FlashDriverTest, ACardLeftInIdModeIsReadWithoutAByteWrittenOnEveryChip) {
    struct Case {
        const ChipRow& chip;
        int16_t mode;
        bool exit_ignored;
    };
    std::vector<Case> cases;
    for (const ChipRow& chip : flash_chip_rows())
        for (const int16_t mode : {FLASH_ID_MODE_3BYTE, FLASH_ID_MODE_6BYTE})
            for (const bool exit_ignored : {false, true}) cases.push_back({chip, mode, exit_ignored});
    const auto name = [](const Case& c) {
        return std::string(c.chip.name) + ", mode " + std::to_string(c.mode) + (c.exit_ignored ? ", exit ignored" : "");
    };
    for_each_case(cases, name, [](const Case& c) {
        std::vector<uint8_t> bytes = rombuild::build_demo_chip();
        bytes[0x5555] = FLASH_CMD_ID_EXIT;
        bytes[0x2AAA] = FLASH_UNLOCK_2;
        sim::ChipFault fault;
        if (c.exit_ignored) fault.kind = sim::ChipFaultKind::IgnoreIdExit;
        Pc pc(std::make_unique<sim::FlashCard>(c.chip, fault, bytes, sim::FlashNonVolatile{false, 0, true}));
        uint8_t manufacturer = 0, device = 0;
        const FlashIdRead read = flash_read_id(c.mode, manufacturer, device);
        delay(0.02);  // past any load time-out and write cycle a stray byte would start
        pc.card().settle(pc.m);
        EXPECT_EQ(manufacturer, c.chip.manufacturer_id);
        EXPECT_EQ(device, c.chip.device_id);
        EXPECT_EQ(read, c.exit_ignored ? FLASH_ID_UNANSWERED : FLASH_ID_ANSWERED);
        size_t writes = 0;
        for (const BusEvent& e : pc.window()) writes += e.kind == BusEvent::Kind::RomWrite;
        EXPECT_EQ(writes, size_t(c.mode == FLASH_ID_MODE_3BYTE ? 3 + 3 : 6 + 3)) << "the commands alone";
        EXPECT_EQ(pc.chip().state(), c.exit_ignored ? sim::FlashState::IdMode : sim::FlashState::Read);
        EXPECT_TRUE(pc.card().bytes() == bytes) << "the array as it was";
    });
}

// A chip in read mode that takes the entry but never the exit: its codes appeared at the
// entry and still show after it, on every chip.
TEST(FlashDriverTest, AChipThatKeepsShowingItsCodesAfterTheExitIsToldApart) {
    for_each_case(flash_chip_rows(), [](const ChipRow& chip) {
        sim::ChipFault fault;
        fault.kind = sim::ChipFaultKind::IgnoreIdExit;
        Pc pc(chip, fault, sim::FlashNonVolatile{false, 0});
        const int16_t mode = chip.id_entry_3write ? FLASH_ID_MODE_3BYTE : FLASH_ID_MODE_6BYTE;
        uint8_t manufacturer = 0, device = 0;
        EXPECT_EQ(flash_read_id(mode, manufacturer, device), FLASH_ID_STILL_SHOWN);
        EXPECT_EQ(manufacturer, chip.manufacturer_id);
        EXPECT_TRUE(pc.card().bytes() == rombuild::build_demo_chip());
    });
}

// ---- interrupts ----------------------------------------------------------------------------

std::string called_masked(bool masked) { return masked ? "called masked" : "called enabled"; }

TEST(FlashDriverTest, InterruptsAreMaskedExactlyWhereTheDriverSaysAndEnabledOnReturn) {
    struct Case {
        const char* name;
        void (*run)();
        size_t masked_cycles;  // the first window cycles made with interrupts masked
    };
    const Case cases[] = {
        // The reads of the command addresses and of offsets 0 and 1, then the entry.
        {"read id, mode 2", [] { uint8_t m, d; flash_read_id(FLASH_ID_MODE_3BYTE, m, d); }, 4 + 3},
        {"read id, mode 1", [] { uint8_t m, d; flash_read_id(FLASH_ID_MODE_6BYTE, m, d); }, 4 + 6},
        {"write page", [] { uint16_t at; flash_write_page(0x0400, page_data(0x0400).data(), at); }, 131},
    };
    for_each_case(cases, [](const Case& c) {
        for_each_case({false, true}, called_masked, [&](bool masked_on_call) {
            Pc pc(chip_row("sst29ee010"));
            if (masked_on_call) interrupts_off();
            c.run();
            EXPECT_TRUE(pc.m.interrupt_flag());
            const std::vector<bool>& flags = pc.watcher->flags;
            ASSERT_GT(flags.size(), c.masked_cycles);
            for (size_t i = 0; i < flags.size(); ++i)
                ASSERT_EQ(flags[i], i >= c.masked_cycles) << "window cycle " << i;
        });
    });
}

TEST(FlashDriverTest, EraseAndProtectionSequencesLeaveTheInterruptFlagAlone) {
    struct Case {
        const char* name;
        void (*run)();
        size_t writes;
    };
    const Case cases[] = {
        {"chip erase", &flash_chip_erase, 6},
        {"protection on", &flash_protect_enable, 3},
        {"protection off", &flash_protect_disable, 6},
    };
    for_each_case(cases, [](const Case& c) {
        for_each_case({false, true}, called_masked, [&](bool masked) {
            Pc pc(chip_row("sst29ee010"));
            if (masked) interrupts_off();
            c.run();
            ASSERT_GE(pc.watcher->flags.size(), c.writes);
            for (size_t i = 0; i < c.writes; ++i) EXPECT_EQ(pc.watcher->flags[i], !masked) << i;
        });
    });
}

// ---- page programming ----------------------------------------------------------------------

TEST(FlashDriverTest, APageWriteIs131WindowWritesThenPollingThenTheReadBackAndLandsWhole) {
    for_each_case(flash_chip_rows(), [](const ChipRow& chip) {
        const auto timings = {sim::ChipTimingMode::Typical, sim::ChipTimingMode::Worst};
        for_each_case(timings, timing_name, [&](sim::ChipTimingMode timing) {
            for_each_case({uint16_t(0x0000), uint16_t(0x1280), uint16_t(0xFF80)}, hex_offset, [&](uint16_t offset) {
                sim::Config config;
                config.timing = timing;
                Pc pc(chip, {}, std::nullopt, config);
                const std::vector<uint8_t> before = pc.card().bytes();
                const std::vector<uint8_t> data = page_data(offset);
                uint16_t differs_at = 0x5A5A;
                EXPECT_EQ(flash_write_page(offset, data.data(), differs_at), PAGE_WRITTEN);
                EXPECT_EQ(differs_at, 0x5A5A) << "left alone";

                const std::vector<BusEvent> cycles = pc.window();
                auto load = UNLOCK + std::vector<BusEvent>{w(0x5555, 0xA0)};
                for (uint32_t i = 0; i < 128; ++i) load.push_back(w(offset + i, data[i]));
                ASSERT_GE(cycles.size(), 131u + 2 + 128);
                expect_cycles(std::vector<BusEvent>(cycles.begin(), cycles.begin() + 131), load);
                // Then status reads of the page's first byte, the last two agreeing in DQ6...
                const size_t read_back = cycles.size() - 128;
                for (size_t i = 131; i < read_back; ++i) {
                    ASSERT_EQ(cycles[i].kind, BusEvent::Kind::RomRead) << i;
                    ASSERT_EQ(cycles[i].address, offset) << i;
                    if (i + 2 < read_back) {
                        ASSERT_NE(cycles[i].value & 0x40, cycles[i + 1].value & 0x40) << i;
                    }
                }
                EXPECT_EQ(cycles[read_back - 1].value & 0x40, cycles[read_back - 2].value & 0x40);
                // Polling began inside the write and ended right after it.
                EXPECT_GT(read_back - 131, 100u);
                // ...then the page read back byte by byte, as the array holds it.
                for (uint32_t i = 0; i < 128; ++i) {
                    ASSERT_EQ(cycles[read_back + i].kind, BusEvent::Kind::RomRead) << i;
                    ASSERT_EQ(cycles[read_back + i].address, offset + i) << i;
                    ASSERT_EQ(cycles[read_back + i].value, data[i]) << i;
                }
                EXPECT_EQ(pc.chip().state(), sim::FlashState::Read);

                for (uint32_t a = 0; a < sim::CARD_CHIP_BYTES; ++a) {
                    const bool in_page = a >= offset && a < offset + 128u;
                    ASSERT_EQ(pc.array(a), in_page ? data[a - offset] : before[a]) << std::hex << a;
                }
                EXPECT_EQ(rom_read(uint16_t(offset + 127)), data[127]);
            });
        });
    });
}

TEST(FlashDriverTest, OnAWindowThatDoesNotToggleTheWaitMakesExactlyTwoReads) {
    Pc pc(chip_row("rom"));
    flash_wait_write(0x0010);
    expect_cycles(pc.window(), {r(0x0010), r(0x0010)});
}

TEST(FlashDriverTest, TheCardFileIsWrittenThroughAsEachPageCompletes) {
    TempDir dir;
    const std::string path = dir.path("card.bin");
    const std::vector<uint8_t> demo = rombuild::build_demo_chip();
    std::string error;
    ASSERT_TRUE(sim::save_card_file(path, demo, error)) << error;
    std::string expected(demo.begin(), demo.end());
    {
    auto card = sim::FlashCard::open(chip_row("sst29ee010"), {}, path, error);
    ASSERT_TRUE(card) << error;
    EXPECT_NE(file_bytes(sim::card_state_path(path)).find("sdp=off\n"), std::string::npos) << "made at shipment state";
    Pc pc(std::move(card));

    for_each_case({uint16_t(0x0000), uint16_t(0x0080), uint16_t(0x8000)}, hex_offset, [&](uint16_t offset) {
        const std::vector<uint8_t> data = page_data(offset);
        uint16_t at;
        ASSERT_EQ(flash_write_page(offset, data.data(), at), PAGE_WRITTEN);
        expected.replace(offset, 128, std::string(data.begin(), data.end()));
        ASSERT_EQ(file_bytes(path), expected) << "pages done are new, later pages old";
        EXPECT_NE(file_bytes(sim::card_state_path(path)).find("sdp=on\n"), std::string::npos);
    });

    // A page loaded whose write has not ended when the run stops: the file keeps the old page.
    const std::vector<uint8_t> data = page_data(0x0100);
    flash_unlock();
    flash_write_5555(FLASH_CMD_PAGE_WRITE);
    for (uint32_t i = 0; i < 128; ++i) rom_write(uint16_t(0x100 + i), data[i]);
    pc.m.advance(3 * sim::NS_PER_US * 1000);
    pc.card().settle(pc.m);
    EXPECT_EQ(file_bytes(path), expected) << "the page in flight";
    pc.m.advance(3 * sim::NS_PER_US * 1000);
    pc.card().settle(pc.m);
    expected.replace(0x100, 128, std::string(data.begin(), data.end()));
    EXPECT_EQ(file_bytes(path), expected) << "ended by the virtual time: written though never read";
    }  // the run ends: the card leaves the machine

    // The next power-on finds the chip as it was left: protected, with the pages.
    auto again = sim::FlashCard::open(chip_row("sst29ee010"), {}, path, error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(again->chip().non_volatile().sdp_enabled);
    EXPECT_EQ(std::string(again->bytes().begin(), again->bytes().end()), expected);
}

TEST(FlashDriverTest, ASlowLoaderSplitsThePageIntoSeparateInternalWrites) {
    // The loader the driver must not be: the page in two halves with a pause between them
    // longer than the chip's time-out and write, as an interrupt handler might cause.
    const auto prefix_name = [](bool prefixed) {
        return std::string(prefixed ? "page-write command first" : "unprotected chip, no command");
    };
    for_each_case(flash_chip_rows(), [&](const ChipRow& chip) {
        for_each_case({true, false}, prefix_name, [&](bool prefixed) {
            TempDir dir;
            sim::Config config;
            config.trace_path = dir.path("trace.txt");
            Pc pc(chip, {}, sim::FlashNonVolatile{false, 0}, config);
            const uint64_t pause = (chip.byte_load_timeout_max_us + chip.page_write_max_us + 1000) * sim::NS_PER_US;
            const std::vector<uint8_t> before = pc.card().bytes();
            const std::vector<uint8_t> data = page_data(0x0300);
            auto bus_write = [&](uint32_t offset, uint8_t value) {
                pc.m.bus_write8(sim::ROM_WINDOW_BASE + offset, value);
            };
            if (prefixed) {
                bus_write(0x5555, 0xAA);
                bus_write(0x2AAA, 0x55);
                bus_write(0x5555, 0xA0);
            }
            for (uint32_t i = 0; i < 64; ++i) bus_write(0x300 + i, data[i]);
            pc.m.advance(pause);
            for (uint32_t i = 64; i < 128; ++i) bus_write(0x300 + i, data[i]);
            pc.m.advance(pause);
            pc.card().settle(pc.m);

            const std::string trace = file_bytes(config.trace_path);
            EXPECT_EQ(count_lines(trace, "flash page-load page 6 (00300-0037F) 64 bytes"), prefixed ? 1 : 2) << trace;
            // Once the first write has made it protected, the second half meets SDP.
            EXPECT_EQ(count_lines(trace, "flash write-start page 6"), prefixed ? 1 : 2);
            EXPECT_EQ(count_lines(trace, "flash dummy-busy-start"), prefixed ? 1 : 0);
            const sim::UnloadedBytes rule = chip.unloaded_bytes;
            for (uint32_t i = 0; i < 128; ++i) {
                const bool first_half = i < 64;
                // Prefixed: one write of the first half, the second lost to SDP. Unprefixed: a
                // second write of the second half, which treats the first as not loaded.
                const uint8_t want = prefixed ? (first_half ? data[i] : left_unloaded(rule, before[0x300 + i]))
                                              : (first_half ? left_unloaded(rule, data[i]) : data[i]);
                ASSERT_EQ(pc.array(0x300 + i), want) << i;
            }
        });
    });
}

TEST(FlashDriverTest, AStuckWriteTimesOutAfterExactly134217728StatusReadsAndReturns) {
    Pc pc(chip_row("sst29ee010"), {sim::ChipFaultKind::StuckWrite, 0});
    pc.m.set_bus_log(nullptr);  // 134 million cycles
    uint16_t at = 0x5A5A;
    EXPECT_EQ(flash_write_page(0x0000, page_data(0).data(), at), PAGE_TIMED_OUT);
    EXPECT_EQ(pc.chip().status_reads(), 134217728u) << "the first read and the limit's, no read-back";
    EXPECT_EQ(at, 0x5A5A);
    EXPECT_EQ(pc.chip().state(), sim::FlashState::PageWrite) << "the chip is still in its write";
    EXPECT_TRUE(pc.m.interrupt_flag());
}

// Each write cycle ends as the chip says, whatever its bytes became: only the read-back
// tells a page that did not take.
TEST(FlashDriverTest, APageThatDidNotTakeIsFoundAtItsFirstDifferingByte) {
    struct Case {
        const char* name;
        const char* chip;
        sim::ChipFault fault;
        sim::FlashNonVolatile state;
        uint16_t offset;
    };
    const Case cases[] = {
        {.name = "weak byte",
         .chip = "w29ee011",
         .fault = {.kind = sim::ChipFaultKind::WeakByte, .weak_offset = 0x0905},
         .state = {.sdp_enabled = true, .boot_blocks_locked = 0},
         .offset = 0x0900},
        {.name = "weak last byte of the window",
         .chip = "sst29ee010",
         .fault = {.kind = sim::ChipFaultKind::WeakByte, .weak_offset = 0xFFFF},
         .state = {.sdp_enabled = true, .boot_blocks_locked = 0},
         .offset = 0xFF80},
        {.name = "locked low boot block",
         .chip = "at29c010a",
         .fault = {},
         .state = {.sdp_enabled = true, .boot_blocks_locked = sim::FLASH_BOOT_BLOCK_LOW},
         .offset = 0x0100},
        {.name = "locked, its last page",
         .chip = "at29c010a",
         .fault = {},
         .state = {.sdp_enabled = true, .boot_blocks_locked = sim::FLASH_BOOT_BLOCK_LOW},
         .offset = 0x1F80},
    };
    for_each_case(cases, [&](const Case& c) {
        Pc pc(chip_row(c.chip), c.fault, c.state);
        const std::vector<uint8_t> before = pc.card().bytes();
        const std::vector<uint8_t> data = page_data(c.offset);
        // The first byte that reads otherwise: a locked page keeps its old bytes, a weak
        // byte reads FF.
        uint16_t want = 0;
        for (uint16_t i = 0; i < FLASH_PAGE_SIZE && want == 0; ++i) {
            const uint32_t a = uint32_t(c.offset) + i;
            const bool weak = c.fault.kind == sim::ChipFaultKind::WeakByte;
            const uint8_t kept = weak ? (a == c.fault.weak_offset ? 0xFF : data[i]) : before[a];
            if (kept != data[i]) want = uint16_t(a);
        }
        ASSERT_NE(want, 0) << "the case shows a difference";
        uint16_t at = 0;
        EXPECT_EQ(flash_write_page(c.offset, data.data(), at), PAGE_DIFFERS);
        EXPECT_EQ(at, want);
        EXPECT_EQ(pc.chip().state(), sim::FlashState::Read);
        EXPECT_EQ(rom_read(want), uint8_t(c.fault.kind == sim::ChipFaultKind::WeakByte ? 0xFF : before[want]));
    });
    // A locked page written with the bytes it already holds reads back whole.
    Pc pc(chip_row("at29c010a"), {}, sim::FlashNonVolatile{true, sim::FLASH_BOOT_BLOCK_LOW});
    const std::vector<uint8_t> old(pc.card().bytes().begin() + 0x100, pc.card().bytes().begin() + 0x180);
    uint16_t at = 0;
    EXPECT_EQ(flash_write_page(0x0100, old.data(), at), PAGE_WRITTEN);
}

// ---- protection and erase ------------------------------------------------------------------

TEST(FlashDriverTest, ProtectionOnMakesAPlainWriteADummyBusyPeriodAndOffLetsItProgram) {
    for_each_case(flash_chip_rows(), [](const ChipRow& chip) {
        Pc pc(chip, {}, sim::FlashNonVolatile{false, 0});
        const uint8_t old = pc.array(0x0200);
        flash_protect_enable();
        flash_wait_write(0);  // the chips that switch at the end of a cycle are still in it
        EXPECT_TRUE(pc.chip().non_volatile().sdp_enabled);

        const uint64_t start = pc.m.now_ns();
        rom_write(0x0200, uint8_t(~old));
        EXPECT_EQ(pc.chip().state(), sim::FlashState::DummyBusy);
        flash_wait_write(0x0200);
        const uint64_t busy_ns = pc.m.now_ns() - start;
        const uint64_t cycle_ns = uint64_t(chip.page_write_typical_us) * sim::NS_PER_US;
        EXPECT_GE(busy_ns, cycle_ns);
        EXPECT_LT(busy_ns, cycle_ns + 10 * sim::NS_PER_US) << "status for a write cycle, then the array";
        EXPECT_EQ(rom_read(0x0200), old) << "nothing changed";

        flash_protect_disable();
        flash_wait_write(0);
        EXPECT_FALSE(pc.chip().non_volatile().sdp_enabled);
        rom_write(0x0200, uint8_t(~old));
        delay(0.001);  // past the load time-out
        flash_wait_write(0x0200);
        EXPECT_EQ(rom_read(0x0200), uint8_t(~old));
    });
}

TEST(FlashDriverTest, ChipEraseErasesTheCardAndItsFile) {
    for_each_case(flash_chip_rows(), [](const ChipRow& chip) {
        TempDir dir;
        const std::string path = dir.path("card.bin");
        std::string error;
        ASSERT_TRUE(sim::save_card_file(path, rombuild::build_demo_chip(), error)) << error;
        auto card = sim::FlashCard::open(chip, {}, path, error);
        ASSERT_TRUE(card) << error;
        Pc pc(std::move(card));
        flash_chip_erase();
        flash_wait_write(0);
        EXPECT_EQ(file_bytes(path), std::string(sim::CARD_CHIP_BYTES, '\xFF'));
        EXPECT_EQ(rom_read(0), 0xFF);
    });
}

// ---- trace ---------------------------------------------------------------------------------

TEST(FlashDriverTest, TheTraceTellsEachFlashEventWithItsVirtualTime) {
    TempDir dir;
    sim::Config config;
    config.trace_path = dir.path("trace.txt");
    Pc pc(chip_row("sst29ee010"), {}, std::nullopt, config);
    uint8_t m, d;
    flash_read_id(FLASH_ID_MODE_3BYTE, m, d);
    uint16_t at;
    flash_write_page(0x0080, page_data(0x0080).data(), at);
    flash_write_page(0x0140, page_data(0x0140).data(), at);  // not on a page boundary
    const std::string trace = file_bytes(config.trace_path);
    for (const char* line : {
             "flash cmd 05555 <- AA", "flash cmd 02AAA <- 55", "flash cmd 05555 <- 90",
             "flash id-mode entry (3-write)", "flash id-mode exit", "flash sdp on",
             "flash page-load page 1 (00080-000FF) 128 bytes", "flash write-start page 1, 5.000 ms",
             "flash write-end page 1",
             "flash violation: byte of another page in the load, placed in the latched page (00180 <- ",
         })
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    // Each line: seconds and microseconds of virtual time, in order.
    std::istringstream lines(trace);
    std::string text;
    double previous = 0;
    while (std::getline(lines, text)) {
        double seconds = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf", &seconds), 1) << text;
        EXPECT_GE(seconds, previous) << text;
        previous = seconds;
    }
    EXPECT_GT(previous, 0.02) << "two 10 ms waits and two writes";
}

}  // namespace
