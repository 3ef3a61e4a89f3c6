// The chip table's own invariants, and the fault variants as TARNWICK_SIM_FAULT spells them.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <utility>

#include "pc/sim/devices/card.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/board/timing.h"
#include "tests/support/table.h"

namespace {

using sim::CHIP_ROW_COUNT;
using sim::CHIP_ROWS;
using sim::ChipFaultKind;
using sim::ChipRow;

std::span<const ChipRow> chip_rows() { return {CHIP_ROWS, CHIP_ROW_COUNT}; }

TEST(ChipTableTest, EveryRowIsAWholeCardOfWholePages) {
    testing_support::for_each_case(chip_rows(), [&](const ChipRow& r) {
        EXPECT_EQ(r.size_bytes, sim::CARD_CHIP_BYTES) << "a card file holds the chip";
        ASSERT_GT(r.page_bytes, 0u);
        EXPECT_LE(r.page_bytes, sim::FLASH_MAX_PAGE_BYTES);
        EXPECT_EQ(r.page_bytes & (r.page_bytes - 1), 0u) << "A6-A0 pick the byte: a power of two";
        EXPECT_EQ(r.size_bytes % r.page_bytes, 0u);
        EXPECT_EQ(r.size_bytes / r.page_bytes, 1024u);
        EXPECT_LE(2 * r.boot_block_bytes, r.size_bytes);
        EXPECT_EQ(r.boot_block_bytes % r.page_bytes, 0u) << "a boot block is whole pages";
    });
}

TEST(ChipTableTest, TimesAreTypicalAtMostMaximumAndLongEnoughToBeSeen) {
    testing_support::for_each_case(chip_rows(), [&](const ChipRow& r) {
        EXPECT_LE(r.page_write_typical_us, r.page_write_max_us);
        EXPECT_LE(r.chip_erase_typical_us, r.chip_erase_max_us);
        EXPECT_LE(r.id_access_typical_us, r.id_access_max_us);
        EXPECT_LE(r.byte_load_window_min_us, r.byte_load_timeout_max_us);
        if (!r.answers_commands) return;
        // The codes must be there by the 10 ms that the entry's wait lasts.
        EXPECT_LE(r.id_access_max_us, 10'000u);
        EXPECT_GT(r.page_write_typical_us, 0u);
        // A chip that timed out between two window writes could never take a page.
        EXPECT_GT(r.byte_load_window_min_us * sim::NS_PER_US, sim::ISA_MEMORY_ACCESS_NS);
        EXPECT_LT(r.byte_load_timeout_max_us, r.page_write_typical_us);
        if (r.has_chip_erase) {
            EXPECT_GT(r.chip_erase_typical_us, 0u);
        }
    });
}

TEST(ChipTableTest, NamesAndIdsAreUniqueAndEveryFlashAnswersAnIdEntry) {
    std::set<std::string> names;
    std::set<std::pair<int, int>> ids;
    testing_support::for_each_case(chip_rows(), [&](const ChipRow& r) {
        EXPECT_TRUE(names.insert(r.name).second) << "name used twice";
        EXPECT_EQ(sim::find_chip_row(r.name), &r);
        if (!r.answers_commands) {
            EXPECT_FALSE(r.id_entry_3write || r.id_entry_6write || r.has_chip_erase) << "a mask ROM answers nothing";
            return;
        }
        EXPECT_TRUE(ids.insert({r.manufacturer_id, r.device_id}).second) << "IDs used twice";
        EXPECT_TRUE(r.id_entry_3write || r.id_entry_6write) << "a chip nobody can identify";
        // A chip whose codes read like a video BIOS's signature could not be told from a ROM.
        EXPECT_FALSE(r.manufacturer_id == 0x55 && r.device_id == 0xAA);
    });
    EXPECT_EQ(sim::find_chip_row("sst29ee010"), &CHIP_ROWS[0]) << "the default chip comes first";
    EXPECT_EQ(sim::find_chip_row("SST29EE010"), nullptr);
}

TEST(ChipTableTest, FaultsAsSpelled) {
    struct Case {
        const char* text;
        bool accepted;
        ChipFaultKind kind;
        uint32_t offset;
        uint32_t page = 0;
    };
    const Case cases[] = {
        {.text = "power-cut:0", .accepted = true, .kind = ChipFaultKind::PowerCut, .offset = 0, .page = 0},
        {.text = "power-cut:1023", .accepted = true, .kind = ChipFaultKind::PowerCut, .offset = 0, .page = 1023},
        {.text = "power-cut:0x3FF", .accepted = true, .kind = ChipFaultKind::PowerCut, .offset = 0, .page = 0x3FF},
        {"power-cut:1024", false, ChipFaultKind::None, 0},
        {"power-cut:", false, ChipFaultKind::None, 0},
        {"power-cut:-1", false, ChipFaultKind::None, 0},
        {"power-cut", false, ChipFaultKind::None, 0},
        {"stuck-write", true, ChipFaultKind::StuckWrite, 0},
        {"slow", true, ChipFaultKind::Slow, 0},
        {"weak:0", true, ChipFaultKind::WeakByte, 0},
        {"weak:131071", true, ChipFaultKind::WeakByte, 131071},
        {"weak:0x1FFFF", true, ChipFaultKind::WeakByte, 0x1FFFF},
        {"weak:0x00ff", true, ChipFaultKind::WeakByte, 0xFF},
        {"weak:010", true, ChipFaultKind::WeakByte, 10},  // decimal, not octal
        {"weak:131072", false, ChipFaultKind::None, 0},
        {"weak:0x20000", false, ChipFaultKind::None, 0},
        {"weak:", false, ChipFaultKind::None, 0},
        {"weak:0x", false, ChipFaultKind::None, 0},
        {"weak:-1", false, ChipFaultKind::None, 0},
        {"weak: 5", false, ChipFaultKind::None, 0},
        {"weak:5k", false, ChipFaultKind::None, 0},
        {"weak:99999999999999999999", false, ChipFaultKind::None, 0},
        {"Slow", false, ChipFaultKind::None, 0},
        {"stuck", false, ChipFaultKind::None, 0},
        {"", false, ChipFaultKind::None, 0},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.text); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        sim::ChipFault fault;
        EXPECT_EQ(sim::parse_chip_fault(c.text, sim::CARD_CHIP_BYTES, fault), c.accepted);
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.weak_offset, c.offset);
        EXPECT_EQ(fault.cut_page, c.page);
    });
}

TEST(ChipTableTest, SlowTakesTheMaximumTimesAndStuckNeverEnds) {
    const ChipRow& sst = *sim::find_chip_row("sst29ee010");
    const sim::ChipTiming typical = sim::chip_timing(sst, sim::ChipFault{});
    const sim::ChipTiming slow = sim::chip_timing(sst, sim::ChipFault{ChipFaultKind::Slow, 0});
    const sim::ChipTiming stuck = sim::chip_timing(sst, sim::ChipFault{ChipFaultKind::StuckWrite, 0});
    EXPECT_EQ(typical.page_write_ns, sst.page_write_typical_us * 1000ull);
    EXPECT_EQ(slow.page_write_ns, sst.page_write_max_us * 1000ull);
    EXPECT_EQ(slow.chip_erase_ns, sst.chip_erase_max_us * 1000ull);
    EXPECT_EQ(slow.byte_load_timeout_ns, typical.byte_load_timeout_ns) << "the time-out is the longest already";
    EXPECT_FALSE(typical.cycles_never_end || slow.cycles_never_end);
    EXPECT_TRUE(stuck.cycles_never_end);
}

TEST(ChipTableTest, WorstTakesTheLongestCyclesAndIdAccessAndTheShortestLoad) {
    testing_support::for_each_case(chip_rows(), [&](const ChipRow& r) {
        const sim::ChipTiming typical = sim::chip_timing(r, {});
        const sim::ChipTiming worst = sim::chip_timing(r, {}, sim::ChipTimingMode::Worst);
        EXPECT_EQ(typical.id_access_ns, r.id_access_typical_us * 1000ull);
        EXPECT_EQ(typical.byte_load_timeout_ns, r.byte_load_timeout_max_us * 1000ull);
        EXPECT_EQ(worst.id_access_ns, r.id_access_max_us * 1000ull);
        EXPECT_EQ(worst.byte_load_timeout_ns, r.byte_load_window_min_us * 1000ull)
            << "the write starts as soon as the guaranteed window has passed";
        EXPECT_EQ(worst.page_write_ns, r.page_write_max_us * 1000ull);
        EXPECT_EQ(worst.chip_erase_ns, r.chip_erase_max_us * 1000ull);
    });
    struct Case {
        const char* text;
        bool accepted;
        sim::ChipTimingMode mode;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.text); };
    testing_support::for_each_case({Case{"typical", true, sim::ChipTimingMode::Typical},
                                    Case{"worst", true, sim::ChipTimingMode::Worst}, Case{"Worst", false, {}},
                                    Case{"slow", false, {}}, Case{"", false, {}}}, case_name, [&](const Case& c) {
        sim::ChipTimingMode mode = sim::ChipTimingMode::Typical;
        EXPECT_EQ(sim::parse_chip_timing(c.text, mode), c.accepted);
        EXPECT_EQ(mode, c.mode);
    });
}

}  // namespace
