// The flash chip core on its own, clocked by hand: command decoding, software-ID mode, the
// page buffer and its time-out, status reads, software data protection, chip erase and the
// fault variants, for every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_chip.h"
#include "tests/support/chip_rows.h"
#include "tests/support/table.h"

namespace {

using sim::ChipRow;
using sim::FlashEvent;
using sim::FlashEventKind;
using sim::FlashState;

using testing_support::chip_row;
using testing_support::flash_chip_rows;
using testing_support::for_each_case;

// The chip's clock runs in nanoseconds, so this is one microsecond, the length the bench gives
// each bus cycle.
constexpr uint64_t US = 1000;

// A chip on the bench: its array (a pattern, so unloaded and untouched bytes show), the
// events it reports, and a bus that spends a microsecond per cycle.
class Bench {
public:
    // The initialisers run in the order the members are declared, not in the order written here.
    // `original` copies `array`, `cells` takes the address of its storage, and `chip` takes
    // `cells`, so `array` has to come first and `chip` last. The default state leaves protection
    // off and no boot block locked.
    explicit Bench(const ChipRow& r, sim::ChipFault fault = {}, sim::FlashNonVolatile state = {false, 0},
                   sim::ChipTimingMode mode = sim::ChipTimingMode::Typical)
        : array(pattern(r.size_bytes)), original(array), timing(sim::chip_timing(r, fault, mode)),
          cells(array.data()), chip(r, fault, cells, state, &record, this, mode) {}

    // Seven is odd, so each run of 256 bytes holds all 256 values, and bytes 128 apart differ in
    // bit 7. Byte 0 is 0x03 and byte 1 is 0x0A. The pattern repeats after 256 bytes, so a byte
    // that strays by exactly that distance finds the same old value there.
    static std::vector<uint8_t> pattern(uint32_t bytes) {
        std::vector<uint8_t> a(bytes);
        for (uint32_t i = 0; i < bytes; ++i) a[i] = uint8_t(i * 7 + 3);
        return a;
    }
    // The clock moves before the call, so the chip sees the time at which the cycle ends, and
    // `now` afterwards is the time of this write. Tests count time-outs from that value.
    void write(uint32_t address, uint8_t value) { chip.write(address, value, now += US); }
    uint8_t read(uint32_t address) { return chip.read(address, now += US); }
    // Moves the clock alone. The chip learns of the new time at its next read, write or `settle`,
    // so a check of the array or state straight after a wait still sees the old one.
    void wait(uint64_t ns) { now += ns; }
    void unlock() {
        write(0x5555, 0xAA);
        write(0x2AAA, 0x55);
    }
    void command3(uint8_t value) {
        unlock();
        write(0x5555, value);
    }
    // Six bus cycles: two full three-write sequences, the first ending in 0x80. The time after the
    // call is that of the sixth write, from which erase and ID access times are measured.
    void command6(uint8_t value) {
        command3(0x80);
        command3(value);
    }
    // The page-write command and `count` bytes from `first`, a bus cycle apart.
    void load(uint32_t first, uint32_t count, uint8_t (*value)(uint32_t)) {
        // Nothing here keeps the bytes inside one page, and the two-page test relies on that. A
        // count of 128 makes 131 writes, the three of the prefix included.
        command3(0xA0);
        for (uint32_t i = 0; i < count; ++i) write(first + i, value(first + i));
    }
    // Lets the load time out and the write it starts (or the erase under way) run out.
    void finish() {
        // Two steps are needed: the first `settle` turns a timed-out load into an internal write,
        // and the state it leaves decides how long to wait next. An erase already under way gets
        // its full time on top of the first wait, which overshoots harmlessly. On an idle chip
        // just the clock moves.
        wait(timing.byte_load_timeout_ns);
        chip.settle(now);
        wait(chip.state() == FlashState::ChipErase ? timing.chip_erase_ns : timing.page_write_ns);
        chip.settle(now);
    }
    int count(FlashEventKind kind) const {
        return int(std::count_if(events.begin(), events.end(), [&](const FlashEvent& e) { return e.kind == kind; }));
    }
    // Searches from the newest event back and gives null if there is none of that kind. The
    // pointer leads into `events`, so a bus cycle that records another event can leave it
    // dangling; use it before driving the chip again.
    const FlashEvent* last(FlashEventKind kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

    // The chip programs this storage directly through `cells`, so it must keep its size and place
    // for the life of the bench.
    std::vector<uint8_t> array;
    const std::vector<uint8_t> original;
    // Built from the same row, fault and mode as the chip, so waits follow a slow or worst-case
    // chip too. Tests that call `chip_timing` with an empty fault get the figures of a healthy
    // chip.
    const sim::ChipTiming timing;
    std::vector<FlashEvent> events;
    uint64_t now = 0;
    sim::FlatFlashArray cells;
    // Declared after `events` and `cells`, since it is handed both the cells and a callback that
    // appends to `events`. That callback holds this bench's address, so a bench must not be copied
    // or moved.
    sim::FlashChip chip;

private:
    // Static so that it fits a plain function pointer; the bench comes back through the context
    // argument.
    static void record(const FlashEvent& e, void* context) { static_cast<Bench*>(context)->events.push_back(e); }
};

// Bit 0 of this value equals bit 0 of the address, while in `pattern` it is the opposite, so at
// the same address the two never agree. A programmed byte can therefore not be mistaken for an
// untouched one: at address 0 the image is 0xC0 and the pattern 0x03.
uint8_t image(uint32_t address) { return uint8_t(0xC0 ^ (address * 13)); }

// Every flash chip of the table: the rows that answer commands, a mask ROM left out.
// ---- identification ----------------------------------------------------------------------

TEST(FlashChipTest, EachRowAnswersTheIdEntriesItsRowSays) {
    // A copy of the row, changed here and not in the table. The cases refer to it, so it must
    // outlive the vector below.
    ChipRow winbond_later = chip_row("w29ee011");
    winbond_later.id_entry_3write = true;  // a stepping that also answers the JEDEC entry
    struct Case {
        // A reference, so copying a case does not copy the row; the row must live until the cases
        // have run.
        const ChipRow& chip;
        int writes;
        bool answers;
        sim::ChipTimingMode mode;
    };
    std::vector<Case> cases;
    for (const auto mode : {sim::ChipTimingMode::Typical, sim::ChipTimingMode::Worst}) {
        for (const Case& c : {Case{chip_row("sst29ee010"), 3, true, mode}, Case{chip_row("sst29ee010"), 6, true, mode},
                              Case{chip_row("w29ee011"), 3, false, mode}, Case{chip_row("w29ee011"), 6, true, mode},
                              Case{winbond_later, 3, true, mode}, Case{chip_row("at29c010a"), 3, true, mode},
                              Case{chip_row("at29c010a"), 6, false, mode}, Case{chip_row("rom"), 3, false, mode},
                              Case{chip_row("rom"), 6, false, mode}})
            cases.push_back(c);
    }
    const auto name = [](const Case& c) {
        return std::string(c.chip.name) + (c.chip.id_entry_3write ? "" : " (early)") + ", " +
               std::to_string(c.writes) + "-write entry" + (c.mode == sim::ChipTimingMode::Worst ? ", worst" : "");
    };
    for_each_case(cases, name, [](const Case& c) {
        Bench b(c.chip, {}, {false, 0}, c.mode);
        // Depending on row and mode this may be shorter than a bus cycle. Then no read can fall
        // inside it, and the checks of the moment before are skipped.
        const uint64_t access = b.timing.id_access_ns;
        if (c.writes == 3) b.command3(0x90);
        else b.command6(0x60);
        if (access > US) {
            // Read just inside the access time (the read's own cycle included).
            b.wait(access - 2 * US);
            EXPECT_EQ(b.read(0), b.original[0]) << "before the ID access time: the array";
        } else {
            b.wait(access);
        }
        const uint8_t manufacturer = b.read(0), device = b.read(1);
        if (c.answers) {
            EXPECT_EQ(manufacturer, c.chip.manufacturer_id);
            EXPECT_EQ(device, c.chip.device_id);
            EXPECT_EQ(b.chip.state(), FlashState::IdMode);
        } else {
            EXPECT_EQ(manufacturer, b.original[0]) << "the window reads as the array";
            EXPECT_EQ(device, b.original[1]);
            EXPECT_EQ(b.chip.state(), FlashState::Read);
            EXPECT_EQ(b.count(FlashEventKind::IdModeEntered), 0);
        }
        // Sent to chips that never entered ID mode as well: there it must do no harm, which the
        // array checks below confirm.
        b.command3(0xF0);
        if (c.answers && access > US) {
            b.wait(access - 2 * US);
            EXPECT_EQ(b.read(1), c.chip.device_id) << "before the exit time: still the codes";
        } else {
            b.wait(access);
        }
        EXPECT_EQ(b.read(0), b.original[0]) << "the exit leaves the array showing";
        // Protection is off, so a command write mistaken for data would have opened a page load.
        // Running the timers out lets such a load reach the array, where the comparison would
        // catch it.
        b.finish();
        EXPECT_EQ(b.array, b.original) << "identification writes nothing";
    });
}

TEST(FlashChipTest, OnlyTheThreeWriteExitLeavesIdMode) {
    const ChipRow& sst = chip_row("sst29ee010");
    Bench b(sst);
    b.command3(0x90);
    b.write(0x5555, 0xF0);  // the JEDEC single-write reset
    b.write(0x0000, 0xF0);
    // The switch-off sequence comes before the 0xA0 on purpose: the other way round, it could undo
    // a protection change that 0xA0 had wrongly made, and the check of `sdp_enabled` would miss
    // it.
    b.command6(0x20);
    b.command3(0xA0);
    EXPECT_EQ(b.read(0), sst.manufacturer_id) << "still in ID mode";
    EXPECT_EQ(b.count(FlashEventKind::IdModeExited), 0);
    b.command3(0xF0);
    EXPECT_EQ(b.chip.state(), FlashState::Read);
    EXPECT_EQ(b.count(FlashEventKind::IdModeExited), 1);
    EXPECT_FALSE(b.chip.non_volatile().sdp_enabled) << "commands in ID mode do nothing";
    b.finish();
    EXPECT_EQ(b.array, b.original);
}

// A chip left showing its codes (an entry, then a warm reset) starts in ID mode: its codes
// show at once, a plain byte or another entry loads nothing though protection is off, and
// only the exit gives the array back; with the exit ignored the codes stay. A mask ROM has
// no ID mode and reads its bytes.
struct LeftInIdModeCase {
    const ChipRow& chip;
    sim::ChipFaultKind fault;
};
std::string describe(const LeftInIdModeCase& c) {
    return std::string(c.chip.name) + (c.fault == sim::ChipFaultKind::IgnoreIdExit ? ", exit ignored" : "");
}

TEST(FlashChipTest, AChipLeftInIdModeStartsThereAndOnlyTheExitLeavesIt) {
    using Case = LeftInIdModeCase;
    // Each flash row runs with and without the ignored exit. The mask ROM runs once, as it has no
    // ID mode to be stuck in.
    std::vector<Case> cases;
    for (const ChipRow& row : flash_chip_rows())
        for (const auto fault : {sim::ChipFaultKind::None, sim::ChipFaultKind::IgnoreIdExit}) cases.push_back({row, fault});
    cases.push_back({chip_row("rom"), sim::ChipFaultKind::None});
    for_each_case(
        cases,
        [](const Case& c) {
            sim::ChipFault fault;
            fault.kind = c.fault;
            // The third field starts the chip in ID mode; protection is off, so outside ID mode
            // the plain write to 0x1234 would load a page.
            Bench b(c.chip, fault, {false, 0, true});
            // The ROM is given the same starting state but must drop it: its `id_mode` reads back
            // false.
            if (!c.chip.answers_commands) {
                EXPECT_EQ(b.read(0), b.original[0]);
                EXPECT_EQ(b.chip.state(), FlashState::Read);
                EXPECT_FALSE(b.chip.non_volatile().id_mode);
                return;
            }
            EXPECT_EQ(b.chip.state(), FlashState::IdMode);
            EXPECT_EQ(b.read(0), c.chip.manufacturer_id) << "the codes show from the start";
            EXPECT_EQ(b.read(0x5555), c.chip.device_id);
            b.write(0x1234, 0x5A);
            b.command3(0x90);
            b.command6(0x60);
            b.finish();
            EXPECT_EQ(b.array, b.original) << "nothing loads in ID mode";
            b.command3(0xF0);
            // The exit has an access time too; reading sooner could still give a code from a chip
            // that did leave.
            b.wait(b.timing.id_access_ns);
            const bool leaves = c.fault == sim::ChipFaultKind::None;
            EXPECT_EQ(b.read(0), leaves ? b.original[0] : c.chip.manufacturer_id);
            EXPECT_EQ(b.chip.state(), leaves ? FlashState::Read : FlashState::IdMode);
            EXPECT_EQ(b.chip.non_volatile().id_mode, !leaves) << "what the next run finds";
            b.finish();
            EXPECT_EQ(b.array, b.original);
        });
}

TEST(FlashChipTest, CommandsDecodeOnA14ToA0) {
    struct Case {
        uint32_t command, unlock;
        bool decoded;
    };
    // The chip compares the address masked with 0x7FFF: 0xD555 and 0x1D555 both come down to
    // 0x5555, and 0xAAAA and 0x1AAAA to 0x2AAA. 0x1555 lacks A14, and 0x0AAA lacks A13, so neither
    // matches.
    const Case cases[] = {
        {0x5555, 0x2AAA, true},
        {0xD555, 0xAAAA, true},    // A15 is not looked at
        {0x1D555, 0x1AAAA, true},  // nor A16
        {0x1555, 0x2AAA, false},   // A14 is
        {0x5555, 0x0AAA, false},
    };
    const auto name = [](const Case& c) {
        std::ostringstream s;
        s << std::hex << c.command << " / " << c.unlock;
        return s.str();
    };
    for_each_case(cases, name, [](const Case& c) {
        // With protection on, a write that fails to decode loads no page, and the state alone
        // tells whether the sequence was taken.
        Bench b(chip_row("sst29ee010"), {}, {true, 0});
        b.write(c.command, 0xAA);
        b.write(c.unlock, 0x55);
        b.write(c.command, 0x90);
        EXPECT_EQ(b.chip.state() == FlashState::IdMode, c.decoded);
    });
}

// ---- page write and status -----------------------------------------------------------------

TEST(FlashChipTest, DuringTheWriteReadsToggleDq6AndComplementDq7ThenTheArrayShows) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        const auto name = [](uint8_t last) { return last & 0x80 ? "last byte 80" : "last byte 7f"; };
        // The two last bytes differ in every bit, so DQ7 is checked as a 0 and as a 1.
        for_each_case({uint8_t(0x80), uint8_t(0x7F)}, name, [&](uint8_t last) {
            Bench b(flash);
            const sim::ChipTiming t = sim::chip_timing(b.chip.row(), {});
            b.command3(0xA0);
            for (uint32_t i = 0; i < 127; ++i) b.write(0x4000 + i, image(0x4000 + i));
            b.write(0x407F, last);
            // The internal write starts one time-out after the last byte. The read below ends 1 us
            // before that, and the one after it exactly on it, which makes it the first status
            // read.
            const uint64_t write_start = b.now + t.byte_load_timeout_ns;
            b.now = write_start - 2 * US;
            EXPECT_EQ(b.read(0x4000), b.original[0x4000]) << "still loading: the old array";
            uint8_t previous = b.read(0x4000);
            ASSERT_EQ(b.chip.state(), FlashState::PageWrite);
            for (int i = 0; i < 50; ++i) {
                // DQ6 toggles at any address; DQ7 is Data# only at the last byte loaded and
                // elsewhere shows the array's bit, as if the write were over.
                const uint32_t address = i % 2 ? 0x407F : uint32_t(0x100 * i);
                const uint8_t s = b.read(address);
                EXPECT_NE(s & 0x40, previous & 0x40) << "read " << i;
                EXPECT_EQ(s & 0x80, address == 0x407F ? ~last & 0x80 : b.original[address] & 0x80) << i;
                EXPECT_EQ(s & 0x3F, 0);
                previous = s;
            }
            // The read adds its own microsecond and so ends 1 ns before the write does.
            b.now = write_start + t.page_write_ns - US - 1;
            EXPECT_EQ(b.read(0x407F) & 0x80, ~last & 0x80) << "the last read inside the write";
            EXPECT_EQ(b.read(0x4000), image(0x4000)) << "the first read after it";
            EXPECT_EQ(b.read(0x407F), last);
            ASSERT_NE(b.last(FlashEventKind::CycleEnded), nullptr);
            // The event carries the moment the write ended, not that of the read that noticed it,
            // which came 1 us less 1 ns later.
            EXPECT_EQ(b.last(FlashEventKind::CycleEnded)->at_ns, write_start + t.page_write_ns);
            EXPECT_EQ(b.last(FlashEventKind::CycleEnded)->address, 0x4000u);
            EXPECT_EQ(b.last(FlashEventKind::CycleEnded)->bytes, 128u);
        });
    });
}

TEST(FlashChipTest, EachByteRestartsTheLoadTimeOut) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        Bench b(flash);
        const uint64_t timeout = sim::chip_timing(b.chip.row(), {}).byte_load_timeout_ns;
        b.command3(0xA0);
        for (uint32_t i = 0; i < 128; ++i) {
            // Counting the write's own cycle, the bytes are one nanosecond less than the time-out
            // apart. Were the time-out counted from the first byte, the load would close before
            // the third.
            b.now += timeout - US - 1;  // just inside the time-out, with the cycle's microsecond
            b.write(0x800 + i, image(0x800 + i));
        }
        EXPECT_EQ(b.chip.state(), FlashState::PageLoad) << "128 slow bytes, one load";
        const uint64_t last_byte = b.now;
        b.finish();
        const FlashEvent* loaded = b.last(FlashEventKind::PageLoaded);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(b.count(FlashEventKind::PageLoaded), 1);
        EXPECT_EQ(loaded->bytes, 128u);
        EXPECT_EQ(loaded->page, 0x800u / 128);
        EXPECT_EQ(loaded->at_ns, last_byte + timeout) << "the write starts a time-out after the last byte";
        for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(b.array[0x800 + i], image(0x800 + i)) << i;
    });
}

TEST(FlashChipTest, ALoadAcrossTwoPagesLandsInThePageOfItsFirstByte) {
    Bench b(chip_row("sst29ee010"));
    b.load(0x1040, 128, image);  // 64 bytes of page 0x20, then 64 of page 0x21
    b.finish();
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(b.array[0x1040 + i], image(0x1040 + i)) << i;
        // The byte sent to 0x1080 keeps its low seven bits, 0, and lands at 0x1000; the one for
        // 0x10BF lands at 0x103F. The image of a stray differs in bit 7 from that of the place it
        // lands, so the check tells whose byte it is.
        ASSERT_EQ(b.array[0x1000 + i], image(0x1080 + i)) << "A6-A0 of the stray byte in the latched page " << i;
        ASSERT_EQ(b.array[0x1080 + i], b.original[0x1080 + i]) << "the second page is not touched " << i;
    }
    int strays = 0;
    for (const FlashEvent& e : b.events)
        if (e.kind == FlashEventKind::Violation && e.violation == sim::FlashViolation::TwoPageLoad) ++strays;
    EXPECT_EQ(strays, 64);
}

TEST(FlashChipTest, BytesNotLoadedAreLeftAsTheRowSays) {
    // `expected` gives what an unloaded byte becomes from its old value. At 0x2040 the old byte is
    // 0xC3: the first row keeps it, the second leaves 0xFF and the third 0x3C.
    struct Case {
        const char* chip;
        uint8_t (*expected)(uint8_t old);
    };
    const Case cases[] = {
        {"sst29ee010", [](uint8_t old) { return old; }},
        {"w29ee011", [](uint8_t) { return uint8_t(0xFF); }},
        {"at29c010a", [](uint8_t old) { return uint8_t(~old); }},
    };
    for_each_case(cases, [](const Case& c) { return std::string(c.chip); }, [](const Case& c) {
        Bench b(chip_row(c.chip));
        b.load(0x2000, 64, image);
        b.finish();
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(b.array[0x2000 + i], image(0x2000 + i)) << i;
        for (uint32_t i = 64; i < 128; ++i)
            ASSERT_EQ(b.array[0x2000 + i], c.expected(b.original[0x2000 + i])) << i;
    });
}

TEST(FlashChipTest, WritesDuringTheInternalWriteAreIgnored) {
    Bench b(chip_row("w29ee011"));
    b.load(0x3000, 128, image);
    // Brings the clock to the end of the load, so the next write ends 1 us into the internal
    // write. It and the three of the ID entry make the four violations counted below.
    b.wait(sim::chip_timing(b.chip.row(), {}).byte_load_timeout_ns);
    b.write(0x3000, 0x00);
    b.command3(0x90);
    b.finish();
    EXPECT_EQ(b.array[0x3000], image(0x3000));
    EXPECT_EQ(b.chip.state(), FlashState::Read);
    EXPECT_EQ(b.count(FlashEventKind::Violation), 4);
}

// ---- software data protection ------------------------------------------------------------

TEST(FlashChipTest, ThePrefixedWriteSwitchesSdpOnAtTheCommandOrAtTheCycleEnd) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        Bench b(flash);
        // A chip that changes protection at the command starts no cycle for an empty load. One
        // that changes it at the cycle's end does run a cycle, yet the array must stay as it was,
        // even on rows that alter unloaded bytes in a real page write.
        const bool at_end = b.chip.row().sdp_takes_effect == sim::SdpTakesEffect::AtCycleEnd;
        b.command3(0xA0);
        EXPECT_EQ(b.chip.non_volatile().sdp_enabled, !at_end);
        // Nothing loaded: the cycle runs on a chip that changes its protection at its end.
        b.finish();
        EXPECT_TRUE(b.chip.non_volatile().sdp_enabled);
        EXPECT_EQ(b.count(FlashEventKind::SdpChanged), 1);
        EXPECT_EQ(b.count(FlashEventKind::CycleStarted), at_end ? 1 : 0);
        EXPECT_EQ(b.array, b.original);
    });
}

TEST(FlashChipTest, AnUnprefixedWriteWithSdpOnIsADummyBusyPeriodThatChangesNothing) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        Bench b(flash, {}, {true, 0});
        const uint64_t busy = sim::chip_timing(b.chip.row(), {}).page_write_ns;
        b.write(0x6000, 0x12);
        // The busy period counts from this very write; no load time-out comes before it, unlike in
        // a page write.
        const uint64_t start = b.now;
        EXPECT_EQ(b.chip.state(), FlashState::DummyBusy);
        EXPECT_NE(b.read(0x6000) & 0x40, b.read(0x6000) & 0x40) << "status, as in a write";
        EXPECT_EQ(b.read(0x6000) & 0x80, 0x80) << "DQ7: the complement of 0x12's bit 7";
        b.now = start + busy - 1 - US;
        b.read(0x6000);
        EXPECT_EQ(b.chip.state(), FlashState::DummyBusy) << "busy to the write cycle's last nanosecond";
        // This sets the bench clock back, but the read's own cycle carries it to start + busy, 1
        // ns after the previous read, so the chip never sees time run backwards.
        b.now = start + busy - US;
        EXPECT_EQ(b.read(0x6000), b.original[0x6000]) << "then the array, unchanged";
        b.finish();
        EXPECT_EQ(b.array, b.original);
        EXPECT_TRUE(b.chip.non_volatile().sdp_enabled);
    });
}

TEST(FlashChipTest, TheSdpOffSequenceUnprotectsAtTheCommandOrAtTheCycleEnd) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        Bench b(flash, {}, {true, 0});
        const bool at_end = b.chip.row().sdp_takes_effect == sim::SdpTakesEffect::AtCycleEnd;
        b.command6(0x20);
        // On a row that changes at the cycle's end the chip is still protected here; the plain
        // write further down must wait for `finish`.
        EXPECT_EQ(b.chip.non_volatile().sdp_enabled, at_end);
        b.finish();
        EXPECT_FALSE(b.chip.non_volatile().sdp_enabled);
        // Unprotected, a plain write loads the page and programs it.
        b.write(0x7000, 0x5A);
        b.finish();
        EXPECT_EQ(b.array[0x7000], 0x5A);
        // One change in all: the plain write must not switch protection back on as a prefixed one
        // would.
        EXPECT_EQ(b.count(FlashEventKind::SdpChanged), 1);
    });
}

TEST(FlashChipTest, ABrokenSequenceIsDroppedAndItsLastWriteTakenAfresh) {
    Bench b(chip_row("sst29ee010"), {}, {true, 0});
    b.write(0x5555, 0xAA);
    // This breaks the sequence after its first write and is then judged by itself: under
    // protection, a plain write that starts the dummy busy period.
    b.write(0x1234, 0x12);
    EXPECT_EQ(b.chip.state(), FlashState::DummyBusy) << "an unprefixed write under SDP";
    ASSERT_GE(b.events.size(), 2u);
    EXPECT_EQ(b.events[1].kind, FlashEventKind::Violation);
    EXPECT_EQ(b.events[1].violation, sim::FlashViolation::BrokenSequence);
}

// ---- chip erase ----------------------------------------------------------------------------

TEST(FlashChipTest, ChipEraseLeavesEveryByteFfAfterTheEraseTime) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        // Protection is on, and the erase must go through all the same.
        Bench b(flash, {}, {true, 0});
        b.command6(0x10);
        EXPECT_EQ(b.chip.state(), FlashState::ChipErase);
        EXPECT_EQ(b.read(0) & 0x80, 0) << "DQ7: the complement of an erased bit";
        b.wait(sim::chip_timing(b.chip.row(), {}).chip_erase_ns);
        // This read also makes the chip notice that the erase is over. It has to come before the
        // look at the array, which a wait alone does not bring up to date.
        EXPECT_EQ(b.read(0), 0xFF);
        EXPECT_TRUE(std::all_of(b.array.begin(), b.array.end(), [](uint8_t v) { return v == 0xFF; }));
        EXPECT_EQ(b.last(FlashEventKind::CycleEnded)->bytes, b.chip.row().size_bytes);
    });
}

TEST(FlashChipTest, ALockedBootBlockRefusesTheChipEraseAndKeepsItsPages) {
    Bench b(chip_row("at29c010a"), {}, {false, sim::FLASH_BOOT_BLOCK_LOW});
    b.command6(0x10);
    EXPECT_EQ(b.chip.state(), FlashState::Read);
    EXPECT_EQ(b.count(FlashEventKind::CommandRefused), 1);
    b.load(0x1F80, 128, image);  // the last page of the low 8 KB
    b.finish();
    b.load(0x2000, 128, image);  // the first page above it
    // The first load has to be over before the second begins, since writes during an internal
    // write are ignored.
    b.finish();
    for (uint32_t i = 0; i < 128; ++i) {
        ASSERT_EQ(b.array[0x1F80 + i], b.original[0x1F80 + i]) << i;
        ASSERT_EQ(b.array[0x2000 + i], image(0x2000 + i)) << i;
    }
    EXPECT_EQ(b.last(FlashEventKind::Violation)->violation, sim::FlashViolation::LockedBootBlock);
}

// ---- faults and the mask ROM -----------------------------------------------------------------

TEST(FlashChipTest, AWeakByteReadsErasedAfterEveryWriteOfItsPage) {
    Bench b(chip_row("sst29ee010"), {sim::ChipFaultKind::WeakByte, 0x4005});
    b.load(0x4000, 128, image);
    b.finish();
    EXPECT_EQ(b.array[0x4005], 0xFF);
    // Guards the check above: the image at this address is 0x81, so the 0xFF must come from the
    // fault.
    EXPECT_NE(image(0x4005), 0xFF);
    for (uint32_t i = 0; i < 128; ++i) {
        if (i == 5) continue;
        ASSERT_EQ(b.array[0x4000 + i], image(0x4000 + i)) << i;
    }
}

TEST(FlashChipTest, APowerCutLeavesEarlierPagesNewItsPageHalfWrittenAndTheChipDark) {
    for_each_case(flash_chip_rows(), [](const ChipRow& flash) {
        sim::ChipFault fault;
        fault.kind = sim::ChipFaultKind::PowerCut;
        // Page 0x81 times 128 bytes is 0x4080, the second page loaded here.
        fault.cut_page = 0x81;  // chip 04080-040FF
        Bench b(flash, fault);
        b.load(0x4000, 128, image);
        b.finish();
        EXPECT_EQ(b.count(FlashEventKind::PowerCut), 0) << "another page's write outlasts nothing";
        b.load(0x4080, 128, image);
        b.wait(b.timing.byte_load_timeout_ns);
        // The power goes as the internal write starts, so settling at the end of the time-out is
        // enough to bring the cut.
        b.chip.settle(b.now);
        ASSERT_EQ(b.count(FlashEventKind::PowerCut), 1);
        // A reference into `events`, used up before the next load can add to them.
        const FlashEvent& cut = *b.last(FlashEventKind::PowerCut);
        EXPECT_EQ(cut.page, 0x81u);
        EXPECT_EQ(cut.address, 0x4080u);
        EXPECT_EQ(cut.bytes, 128u);
        for (uint32_t a = 0x4000; a < 0x4100; ++a) {
            // The cut page is split in the middle, at 0x4080 + 64 = 0x40C0: the lower half holds
            // new bytes and the upper half 0xFF.
            const bool erased_half = a >= 0x40C0;
            ASSERT_EQ(b.array[a], erased_half ? 0xFF : image(a)) << std::hex << a;
        }
        for (uint32_t a = 0x4100; a < 0x4200; ++a) ASSERT_EQ(b.array[a], b.original[a]) << std::hex << a;
        // The array holds 0xC0 at this address, so 0xFF can only be the unpowered bus.
        EXPECT_EQ(b.read(0x4000), 0xFF) << "a chip without power drives nothing";
        b.load(0x4100, 128, image);
        b.finish();
        EXPECT_EQ(b.array[0x4100], b.original[0x4100]) << "nor takes a write";
        EXPECT_EQ(b.count(FlashEventKind::CycleEnded), 1) << "the cut write never ends";
    });
}

TEST(FlashChipTest, StuckWriteToggleForEverAndSlowTakesTheMaximum) {
    Bench stuck(chip_row("sst29ee010"), {sim::ChipFaultKind::StuckWrite, 0});
    stuck.load(0x0000, 128, image);
    stuck.wait(3'600ull * 1'000'000'000);  // an hour
    // The two reads are the first since the load, so they are the whole count of status reads
    // checked below.
    const uint8_t a = stuck.read(0), b = stuck.read(0);
    EXPECT_NE(a & 0x40, b & 0x40);
    EXPECT_EQ(stuck.chip.status_reads(), 2u);
    EXPECT_EQ(stuck.array, stuck.original) << "nothing ever lands";

    const ChipRow& sst = chip_row("sst29ee010");
    // The bench runs in typical mode, so it is the fault that stretches the write to the row's
    // maximum.
    Bench slow(sst, {sim::ChipFaultKind::Slow, 0});
    slow.load(0x0000, 128, image);
    slow.wait(slow.timing.byte_load_timeout_ns + uint64_t(sst.page_write_typical_us) * US);
    slow.chip.settle(slow.now);
    EXPECT_EQ(slow.chip.state(), FlashState::PageWrite) << "the typical time: not yet";
    slow.wait(uint64_t(sst.page_write_max_us - sst.page_write_typical_us) * US);
    slow.chip.settle(slow.now);
    EXPECT_EQ(slow.chip.state(), FlashState::Read);
    EXPECT_EQ(slow.array[0], image(0));
}

TEST(FlashChipTest, NextChangeIsTheLoadTimeOutThenTheWritesEndAndNeverWhenIdleOrStuck) {
    Bench b(chip_row("at29c010a"));
    EXPECT_EQ(b.chip.next_change_ns(), sim::FLASH_NEVER) << "read mode";
    b.load(0x0000, 128, image);
    const uint64_t load_end = b.now + b.timing.byte_load_timeout_ns;
    EXPECT_EQ(b.chip.next_change_ns(), load_end) << "the time-out from the last byte";
    b.wait(b.timing.byte_load_timeout_ns);
    // DQ6 is 1 on the first status read of a write. The read ends 1 us after the write began, yet
    // the end is still reckoned from `load_end`.
    EXPECT_EQ(b.read(0) & 0x40, 0x40) << "writing";
    EXPECT_EQ(b.chip.next_change_ns(), load_end + b.timing.page_write_ns);
    b.wait(b.timing.page_write_ns);
    EXPECT_EQ(b.read(0), image(0));
    EXPECT_EQ(b.chip.next_change_ns(), sim::FLASH_NEVER);
    b.command3(0x90);
    EXPECT_EQ(b.chip.next_change_ns(), b.now + b.timing.id_access_ns) << "the ID codes not yet valid";
    b.wait(b.timing.id_access_ns);
    EXPECT_EQ(b.read(0), b.chip.row().manufacturer_id);
    EXPECT_EQ(b.chip.next_change_ns(), sim::FLASH_NEVER) << "ID mode";

    Bench stuck(chip_row("sst29ee010"), {sim::ChipFaultKind::StuckWrite, 0});
    stuck.load(0x0000, 128, image);
    stuck.wait(stuck.timing.byte_load_timeout_ns);
    // The read makes the chip close the load and start writing; with this fault that write has no
    // end to announce.
    stuck.read(0);
    EXPECT_EQ(stuck.chip.state(), FlashState::PageWrite);
    EXPECT_EQ(stuck.chip.next_change_ns(), sim::FLASH_NEVER);
}

TEST(FlashChipTest, TheMaskRomIgnoresEveryWrite) {
    Bench b(chip_row("rom"));
    b.load(0x0000, 128, image);
    b.command6(0x10);
    b.finish();
    EXPECT_EQ(b.array, b.original);
    EXPECT_EQ(b.read(0), b.original[0]);
    // Each write is reported once: 3 for the prefix, 128 data bytes and 6 for the erase sequence,
    // 137 in all.
    EXPECT_EQ(b.count(FlashEventKind::WriteIgnored), 3 + 128 + 6);
    EXPECT_EQ(b.count(FlashEventKind::Command), 0);
}

TEST(FlashChipTest, PeekShowsWhatAReadWouldWithoutTogglingOrRunningTimers) {
    Bench b(chip_row("sst29ee010"));
    const sim::ChipTiming t = sim::chip_timing(b.chip.row(), {});
    b.load(0x5000, 128, image);
    const uint64_t start = b.now + t.byte_load_timeout_ns;
    EXPECT_EQ(b.chip.inspect(0x5000, start - 1), b.original[0x5000]) << "loading: the array";
    // An inspection works out what the chip would show at the given time, here past both the load
    // and the write, without moving the chip there: the state is still `PageLoad` afterwards.
    EXPECT_EQ(b.chip.inspect(0x5002, start + t.page_write_ns), image(0x5002)) << "load and write over by then";
    EXPECT_EQ(b.chip.state(), FlashState::PageLoad);
    const uint8_t first = b.chip.inspect(0x5000, start + US);
    EXPECT_EQ(first, b.chip.inspect(0x5000, start + US)) << "an inspection does not toggle";
    // Calls the chip directly with a time of its own, past the bench clock. This real read does
    // move the chip, from `PageLoad` to `PageWrite`.
    EXPECT_EQ(b.chip.read(0x5000, start + US), first) << "the read it foretold";
    EXPECT_EQ(b.chip.inspect(0x5001, start + t.page_write_ns), image(0x5001)) << "ended, though nothing ran";
    EXPECT_EQ(b.chip.state(), FlashState::PageWrite);
    // The inspection gave the new byte while the array still holds the old one: programming waits
    // for a real access or `settle`.
    EXPECT_EQ(b.array[0x5001], b.original[0x5001]);
}

}  // namespace
