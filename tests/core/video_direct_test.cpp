// The video layer's direct mode against its BIOS form: each sequence of window output,
// scrolling, cursor and teletype calls is run once through the simulated video BIOS and
// once direct, on a fresh PC each time, and must leave the same video memory, the same
// cursor in the BIOS data area and the same answers, in both text modes; direct, it makes
// no video BIOS call and sets the CRT controller's cursor where the data area says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/sim/bios/bda.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/board/machine.h"
#include "tests/core/hostile_geometry.h"
#include "tests/core/interrupt_log.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

using Answers = std::vector<uint32_t>;  // what the sequence read back, in order

struct Sequence {
    const char* name;
    std::function<void(Answers&)> run;
};

Window* window_at(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr) {
    Window* w = nullptr;
    window_create(&w, WIN_TOP, top, WIN_LEFT, left, WIN_HEIGHT, height, WIN_WIDTH, width, WIN_ATTR, attr, WIN_BORDER,
                  BORDER_DOUBLE, WIN_BORDER_ATTR, 0x0E, WIN_END);
    window_show(w);
    return w;
}

void cursor_answers(Answers& a) {
    a.push_back(vid_get_cursor_pos());
    a.push_back(vid_get_cursor_shape());
    a.push_back(vid_attr_at_cursor());
}

const Sequence SEQUENCES[] = {
    {"take-over, window output that wraps and scrolls, give-back",
     [](Answers& a) {
         screen_open(1, 7, 1);
         window_at(6, 10, 12, 60, 0x1E);
         window_printf("Don't turn off the power while programming...\n");
         cursor_answers(a);
         for (int line = 0; line < 14; ++line) window_printf("line %d\ta\tb\rX\n", line);
         window_printf("%s", std::string(130, 'w').c_str());
         cursor_answers(a);
         window_printf("Verifing at: %04x\r", 0x1f);
         window_newline();
         cursor_answers(a);
         screen_close();
         cursor_answers(a);
     }},
    {"a window partly above and right of the page",
     [](Answers& a) {
         screen_open(0, 7, 1);
         window_at(-3, 65, 10, 30, 0x2F);
         for (int line = 0; line < 12; ++line) window_printf("%02d: text past the right edge\n", line);
         cursor_answers(a);
         window_close_all();
         screen_close();
         cursor_answers(a);
     }},
    {"a window below the page",
     [](Answers& a) {
         screen_open(0, 7, 0);
         window_at(20, -5, 12, 40, 0x3A);
         for (int line = 0; line < 12; ++line) window_printf("below %d\n", line);
         cursor_answers(a);
         screen_close();
     }},
    {"scrolls by 0, 1, some, the height and more, inside and across the page's edges",
     [](Answers& a) {
         vid_scroll(VID_SCROLL_UP, 1, 0x1E, 2, 3, 10, 40);
         vid_scroll(VID_SCROLL_DOWN, 3, 0x2F, 5, 0, 20, 79);
         vid_scroll(VID_SCROLL_UP, 0, 0x30, 12, 12, 14, 14);
         vid_scroll(VID_SCROLL_DOWN, 3, 0x4E, 15, 60, 17, 70);
         vid_scroll(VID_SCROLL_UP, 300, 0x5F, 18, 1, 23, 30);
         vid_scroll(VID_SCROLL_UP, 2, 0x4F, -5, -5, 30, 90);
         vid_scroll(VID_SCROLL_DOWN, 1, 0x6F, 22, 70, 40, 200);
         vid_scroll(VID_SCROLL_UP, 1, 0x70, 30, 0, 40, 79);
         a.push_back(vid_get_cursor_pos());
     }},
    {"the whole screen blanked",
     [](Answers& a) {
         vid_blank_screen();
         a.push_back(vid_attr_at_cursor());
     }},
    {"cursor moves, shapes, parking and the attribute under it",
     [](Answers& a) {
         vid_put_cell(12, 40, 'q', 0x5C);
         vid_set_cursor_pos(12, 40);
         cursor_answers(a);
         vid_set_cursor_shape(6, 7, 0);
         cursor_answers(a);
         vid_set_cursor_shape(0x26, 7, 1);
         cursor_answers(a);
         cursor_default();
         cursor_park();
         cursor_answers(a);
         vid_set_cursor_pos(24, 79);
         cursor_answers(a);
         vid_set_cursor_pos(-1, 300);
         cursor_answers(a);
     }},
    {"teletype: wrap, backspace, carriage return, line feeds and the scroll at the bottom",
     [](Answers& a) {
         vid_put_cell(24, 3, 'r', 0x4A);
         vid_tty_string(23, 75, "abcdefgh\b\bX\r\nline\n\nend", 0);
         cursor_answers(a);
         vid_tty_char('Z', 0);
         vid_tty_string(24, 79, "!!", 0);
         cursor_answers(a);
         vid_tty_string(0, 0, "\b\rtop", 0);
         cursor_answers(a);
         vid_tty_string(10, 0, "a\b\bB", 0);
         cursor_answers(a);
     }},
    {"teletype with the cursor off the page writes nothing",
     [](Answers& a) {
         cursor_park();
         vid_tty_char('Q', 0);
         vid_tty_string(30, 5, "never", 0);
         cursor_answers(a);
     }},
};

struct Outcome {
    std::vector<uint16_t> screen;
    uint16_t cursor_pos, cursor_type;
    Answers answers;
    std::vector<uint32_t> tone_divisors;
    std::vector<interrupt_log::Call> video_calls;
    std::map<uint8_t, uint8_t> crtc;  // the last value written to each CRT controller register
    std::string crtc_fault;
    std::vector<uint8_t> above_page;  // everything from the end of the text page to C000's end
};

constexpr uint32_t TEXT_PAGE_BYTES = 80 * 25 * 2;

// The CRT controller's registers as the program's port writes set them: an index written to
// the adapter's index port, then its value to the data port after it.
void read_crtc(const std::vector<sim::BusEvent>& log, uint16_t index_port, Outcome& run) {
    const uint16_t other = index_port == 0x3D4 ? 0x3B4 : 0x3D4;
    int index = -1;
    for (const sim::BusEvent& e : log) {
        if (e.kind != sim::BusEvent::Kind::PortOut) continue;
        if (e.address == other || e.address == other + 1u) run.crtc_fault = "the other adapter's CRT controller written";
        if (e.address == index_port) index = e.value;
        if (e.address == index_port + 1u) {
            if (index < 0) run.crtc_fault = "a CRT controller value written before any index";
            run.crtc[uint8_t(index)] = e.value;
        }
    }
}

Outcome run_sequence(const Sequence& s, uint8_t mode, bool direct) {
    sim::Config config;
    config.video_mode = mode;
    testing_support::SimPc pc(config);
    std::vector<sim::BusEvent> log;
    pc.m.set_bus_log(&log);
    pc.fill_pattern();
    pc.set_cursor(0x0304, mode == 7 ? 0x0B0C : 0x0607);
    vid_query_mode();
    Outcome run;
    {
        interrupt_log::Recording calls;
        vid_set_direct(direct);
        testing::internal::CaptureStdout();
        s.run(run.answers);
        run.answers.push_back(uint32_t(testing::internal::GetCapturedStdout().size()));
        vid_set_direct(false);
        run.video_calls = calls.video_bios_calls(0, UINT64_MAX);
    }
    pc.m.set_bus_log(nullptr);
    run.screen = pc.screen();
    run.cursor_pos = pc.cursor_pos();
    run.cursor_type = pc.cursor_type();
    for (const sim::Tone& t : pc.m.tones()) run.tone_divisors.push_back(t.divisor);
    read_crtc(log, mode == 7 ? 0x3B4 : 0x3D4, run);
    const uint8_t* memory = pc.m.memory();
    const uint32_t page_end = pc.m.video_base() + TEXT_PAGE_BYTES;
    run.above_page.assign(memory + page_end, memory + sim::ROM_WINDOW_BASE + sim::ROM_WINDOW_BYTES);
    return run;
}

TEST(VideoDirect, DoesWhatTheBiosDoesWithoutCallingIt) {
    const auto mode_name = [](uint8_t mode) { return "mode " + std::to_string(mode); };
    testing_support::for_each_case({uint8_t(3), uint8_t(7)}, mode_name, [&](uint8_t mode) {
        testing_support::for_each_case(SEQUENCES, [&](const Sequence& s) {
            const Outcome bios = run_sequence(s, mode, false);
            const Outcome direct = run_sequence(s, mode, true);
            ASSERT_FALSE(bios.video_calls.empty()) << "the BIOS form was not used";
            EXPECT_EQ(direct.screen, bios.screen);
            EXPECT_EQ(direct.cursor_pos, bios.cursor_pos);
            EXPECT_EQ(direct.cursor_type, bios.cursor_type);
            EXPECT_EQ(direct.answers, bios.answers);
            EXPECT_EQ(direct.above_page, bios.above_page) << "a store past the text page";
            EXPECT_TRUE(direct.video_calls.empty())
                << direct.video_calls.size() << " video BIOS calls, the first INT " << std::hex
                << int(direct.video_calls[0].number) << " AH=" << int(direct.video_calls[0].ah);
            // The controller shows the cursor where the data area has it, as row x 80 + column
            // of the page, in the shape it holds.
            EXPECT_EQ(direct.crtc_fault, "");
            const uint16_t at = direct.cursor_pos;
            const uint16_t location = uint16_t((at >> 8) * 80 + (at & 0xFF));
            if (direct.crtc.count(0x0E) != 0 || direct.crtc.count(0x0F) != 0) {
                EXPECT_EQ(direct.crtc.at(0x0E), location >> 8);
                EXPECT_EQ(direct.crtc.at(0x0F), location & 0xFF);
            } else {
                EXPECT_EQ(direct.cursor_pos, 0x0304) << "the cursor moved without the controller";
            }
            if (direct.crtc.count(0x0A) != 0) {
                EXPECT_EQ(direct.crtc.at(0x0A), direct.cursor_type >> 8);
                EXPECT_EQ(direct.crtc.at(0x0B), direct.cursor_type & 0xFF);
            }
            // Where the BIOS programs the controller too, it programs it alike.
            for (const uint8_t index : {0x0A, 0x0B, 0x0E, 0x0F}) {
                if (bios.crtc.count(index) == 0) continue;
                EXPECT_EQ(direct.crtc.count(index) ? direct.crtc.at(index) : -1, bios.crtc.at(index))
                    << "register " << int(index);
            }
        });
    });
}

TEST(VideoDirect, TheBellSoundsAsTheBiosSoundsIt) {
    const Sequence bell = {"bell", [](Answers& a) {
                               vid_tty_string(5, 5, "a\ab", 0);
                               cursor_park();
                               vid_tty_char('\a', 0);
                               cursor_answers(a);
                           }};
    const Outcome bios = run_sequence(bell, 3, false);
    const Outcome direct = run_sequence(bell, 3, true);
    ASSERT_EQ(bios.tone_divisors.size(), 2u);
    EXPECT_EQ(direct.tone_divisors, bios.tone_divisors);
    EXPECT_EQ(direct.screen, bios.screen);
    EXPECT_EQ(direct.answers, bios.answers);
    EXPECT_TRUE(direct.video_calls.empty());
}

TEST(VideoDirect, QueriesTheModeFromTheBiosDataArea) {
    for (const uint8_t mode : {3, 7}) {
        sim::Config config;
        config.video_mode = mode;
        testing_support::SimPc pc(config);
        interrupt_log::Recording calls;
        vid_set_direct(true);
        EXPECT_EQ(vid_query_mode(), mode);
        EXPECT_EQ(screen_segment, mode == 7 ? 0xB000 : 0xB800);
        vid_set_direct(false);
        EXPECT_TRUE(calls.video_bios_calls(0, UINT64_MAX).empty());
    }
}

// With no window, text meant for standard output reaches the screen where DOS would have
// shown it, through no console: at the cursor, each line feed after a carriage return.
TEST(VideoDirect, WindowOutputWithoutAWindowGoesWhereTheConsoleWould) {
    const Sequence as_console = {"console", [](Answers& a) {
                                     a.push_back(uint32_t(window_printf("%s %d\ntwo\n", "one", 1)));
                                     cursor_answers(a);
                                 }};
    const Sequence as_teletype = {"teletype", [](Answers& a) {
                                      a.push_back(10);
                                      for (const char c : std::string("one 1\r\ntwo\r\n")) vid_tty_char(c, 0);
                                      cursor_answers(a);
                                  }};
    const auto case_name = [&](const uint8_t mode) { return "mode " + std::to_string(mode); };
    testing_support::for_each_case({3, 7}, case_name, [&](const uint8_t mode) {
        const Outcome bios = run_sequence(as_teletype, mode, false);
        const Outcome direct = run_sequence(as_console, mode, true);
        EXPECT_EQ(direct.screen, bios.screen);
        EXPECT_EQ(direct.cursor_pos, bios.cursor_pos);
        EXPECT_EQ(direct.answers, bios.answers);  // the length, and nothing on standard output
        EXPECT_TRUE(direct.video_calls.empty());
    });
}

// The program ends for want of memory without a word to the console: the message is on
// the blanked screen, the cursor after it. What the screen shows as the program ends is
// told on standard error by an exit handler, after anything the program wrote there.
void tell_the_first_row() {
    const sim::Machine& m = sim::machine();
    std::string row;
    for (uint32_t col = 0; col < 22; ++col) row += char(m.load<uint8_t>(m.video_base() + col * 2));
    std::fprintf(stderr, "[%s] attr %02x cursor %04x", row.c_str(), m.load<uint8_t>(m.video_base() + 1),
                 m.load<uint16_t>(BDA_ADDR(cursor_pos)));
}

TEST(VideoDirectDeathTest, OutOfMemoryEndsWithTheMessageOnTheScreen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto case_name = [&](const uint8_t mode) { return "mode " + std::to_string(mode); };
    testing_support::for_each_case({3, 7}, case_name, [&](const uint8_t mode) {
        EXPECT_EXIT(
            {
                sim::Config config;
                config.video_mode = mode;
                testing_support::SimPc pc(config);
                pc.fill_pattern();
                vid_query_mode();
                vid_set_direct(true);
                std::atexit(tell_the_first_row);
                screen_out_of_memory();
            },
            testing::ExitedWithCode(1), testing::StrEq("[Memory not enough !   ] attr 07 cursor 0013"));
    });
}

}  // namespace
