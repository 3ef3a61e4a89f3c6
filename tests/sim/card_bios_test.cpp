// The video card's BIOS runs from the chip: INT 10h and every DOS console write (INT 21h to
// CON, INT 29h, the program's own stdout and stderr) end the run with 125 while the chip is
// not reading its array or the window is no longer what the BIOS was initialised from; a
// restart that returned makes the window whole again, the image's own calls inside it are
// never refused, and a shadowed window never runs the card's code at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/pc.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/host/config.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/board/machine.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

const sim::ChipRow& ROW = testing_support::chip_row("sst29ee010");
const sim::ChipTiming TIMING = sim::chip_timing(ROW, sim::ChipFault{}, sim::ChipTimingMode::Worst);
constexpr uint16_t FREE_PAGE = 0xF000;  // in the window, past the demo image

// The demo card with its chip behind the window, shadowed or not.
struct Card : testing_support::SimPc {
    explicit Card(sim::ShadowMode shadow, std::vector<uint8_t> chip)
        : SimPc(config_of(shadow), std::make_unique<sim::FlashCard>(ROW, sim::ChipFault{}, std::move(chip),
                                                                     sim::FlashNonVolatile{true, 0},
                                                                     sim::ChipTimingMode::Worst)) {}
    static sim::Config config_of(sim::ShadowMode shadow) {
        sim::Config config;
        config.shadow = shadow;
        return config;
    }

    // The chip's commands as the driver gives them, through the window.
    void command(uint8_t code) {
        pc::poke8(pc::far_ptr(0xC000, 0x5555), 0xAA);
        pc::poke8(pc::far_ptr(0xC000, 0x2AAA), 0x55);
        pc::poke8(pc::far_ptr(0xC000, 0x5555), code);
    }
    void load_page(uint16_t offset, uint32_t bytes) {
        command(0xA0);
        for (uint32_t i = 0; i < bytes; ++i) pc::poke8(pc::far_ptr(0xC000, uint16_t(offset + i)), 0x5A);
    }
    void write_page(uint16_t offset) {
        load_page(offset, ROW.page_bytes);
        m.advance(TIMING.byte_load_timeout_ns + TIMING.page_write_ns + 1);
    }
    void restart() { pc::far_call(0xC000, 3, 0xC000); }
};

// A chip whose initialisation asks INT 10h for the mode and returns.
std::vector<uint8_t> chip_calling_int10() {
    std::vector<uint8_t> chip(rombuild::CHIP_BYTES, rombuild::ERASED_BYTE);
    const uint8_t image[] = {0x55, 0xAA, 0x01, 0xB4, 0x0F, 0xCD, 0x10, 0xCB};  // mov ah,0Fh / int 10h / retf
    std::copy(std::begin(image), std::end(image), chip.begin());
    return chip;
}

void int10(uint8_t function) {
    pc::Regs r;
    r.ax = pc::Regs::pair(function, 0);
    pc::intcall(0x10, r, r);
}

void dos_write(uint16_t handle) {
    sim::machine().store<uint8_t>(0x20000, 'x');
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = 1;
    r.ds = 0x2000;
    r.dx = 0;
    pc::intcall(0x21, r, r);
}

void int29() {
    pc::Regs r;
    r.ax = 'x';
    pc::intcall(0x29, r, r);
}

struct Case {
    const char* name;
    sim::ShadowMode shadow;
    std::function<void(Card&)> before;  // what happened to the card first
    std::function<void()> call;          // the call that runs the card's BIOS
    int exit_code;                       // 0: the call returned
    const char* message;                 // what standard error says
};

const char* const WINDOW_CHANGED = "INT 10h AH=02h ran the video card's BIOS from C000 while it was not whole: "
                                   "128 bytes of the ROM window, C000:F000-C000:F07F, differ .* at power-on";

TEST(CardBiosDeathTest, CallsThatRunTheCardsBiosEndTheRunWhileItIsNotWhole) {
    const auto nothing = [](Card&) {};
    const auto page_written = [](Card& card) { card.write_page(FREE_PAGE); };
    const Case cases[] = {
        {.name = "cold card, read mode",
         .shadow = sim::ShadowMode::Off,
         .before = nothing,
         .call = [] { int10(0x02); },
         .exit_code = 0,
         .message = ""},
        {.name = "a page written",
         .shadow = sim::ShadowMode::Off,
         .before = page_written,
         .call = [] { int10(0x02); },
         .exit_code = 125,
         .message = WINDOW_CHANGED},
        {.name = "a page written, then a restart that returned",
         .shadow = sim::ShadowMode::Off,
         .before = [](Card& card) { card.write_page(FREE_PAGE), card.restart(); },
         .call = [] { int10(0x02); },
         .exit_code = 0,
         .message = ""},
        {.name = "chip left in ID mode",
         .shadow = sim::ShadowMode::Off,
         .before = [](Card& card) { card.command(0x90); },
         .call = [] { int10(0x0E); },
         .exit_code = 125,
         .message = "INT 10h AH=0Eh .*: the flash chip is in software-ID mode"},
        {.name = "mid page load",
         .shadow = sim::ShadowMode::Off,
         .before = [](Card& card) { card.load_page(FREE_PAGE, 5); },
         .call = [] { int10(0x09); },
         .exit_code = 125,
         .message = "INT 10h AH=09h .*: the flash chip is taking a page load"},
        {.name = "mid internal write",
         .shadow = sim::ShadowMode::Off,
         .before = [](Card& card) {
             card.load_page(FREE_PAGE, ROW.page_bytes);
             card.m.advance(TIMING.byte_load_timeout_ns + 1);
         },
         .call = [] { int10(0x03); },
         .exit_code = 125,
         .message = "INT 10h AH=03h .*: the flash chip is in the internal write of a page"},
        {.name = "shadowed for reads, a page written",
         .shadow = sim::ShadowMode::Read,
         .before = page_written,
         .call = [] { int10(0x02); },
         .exit_code = 0,
         .message = ""},
        {.name = "shadowed for reads, ID mode",
         .shadow = sim::ShadowMode::Read,
         .before = [](Card& card) { card.command(0x90); },
         .call = [] { int10(0x02); },
         .exit_code = 0,
         .message = ""},
        {.name = "shadowed read-write, a page written",
         .shadow = sim::ShadowMode::ReadWrite,
         .before = page_written,
         .call = [] { int10(0x02); },
         .exit_code = 0,
         .message = ""},
        {.name = "DOS write to handle 1",
         .shadow = sim::ShadowMode::Off,
         .before = page_written,
         .call = [] { dos_write(1); },
         .exit_code = 125,
         .message = "INT 21h AH=40h \\(handle 1\\) ran the video card's BIOS"},
        {.name = "DOS write to handle 2 in ID mode",
         .shadow = sim::ShadowMode::Off,
         .before = [](Card& card) { card.command(0x90); },
         .call = [] { dos_write(2); },
         .exit_code = 125,
         .message = "INT 21h AH=40h \\(handle 2\\) .*software-ID mode"},
        {.name = "INT 29h",
         .shadow = sim::ShadowMode::Off,
         .before = page_written,
         .call = int29,
         .exit_code = 125,
         .message = "INT 29h ran the video card's BIOS"},
        {.name = "the program's printf",
         .shadow = sim::ShadowMode::Off,
         .before = page_written,
         .call = [] {
             sim::route_program_console();
             std::printf("x");
         },
         .exit_code = 125,
         .message = "INT 21h AH=40h \\(handle 1\\) ran"},
        {.name = "the program's fputs to stderr",
         .shadow = sim::ShadowMode::Off,
         .before = page_written,
         .call = [] {
             sim::route_program_console();
             std::fputs("x", stderr);
         },
         .exit_code = 125,
         .message = "INT 21h AH=40h \\(handle 2\\) ran"},
    };
    testing_support::for_each_case(cases, [](const Case& c) {
        EXPECT_EXIT(
            {
                Card card(c.shadow, rombuild::build_demo_chip());
                c.before(card);
                c.call();
                std::exit(0);
            },
            testing::ExitedWithCode(c.exit_code), c.message);
    });
}

// The image's initialisation is the card's code running: its INT 10h is never refused,
// though the window it runs from is not what the POST initialised.
TEST(CardBiosDeathTest, TheImagesOwnCallsInsideItsInitialisationAreNotRefused) {
    EXPECT_EXIT(
        {
            Card card(sim::ShadowMode::Off, chip_calling_int10());
            card.write_page(FREE_PAGE);
            card.restart();
            int10(0x02);
            std::exit(card.m.far_calls().size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
