// The checks before a write, as a user meets them: an image whose bytes do not sum to 0, or
// whose PCI data structure names another adapter than the PC's PCI BIOS reports, is asked
// about; n ends the run with 10 and nothing saved or written, y goes on to the backup
// question. Debian's packaged video BIOS images are among the cases.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;
using testing_support::file_bytes;
using e2e::bytes_of;

const std::string CARD = ".local/state/tarnwick/card.bin";
const std::string VGABIOS = "/usr/share/vgabios/vgabios.bin";           // PCI 1234:1111
const std::string SEABIOS = "/usr/share/seabios/vgabios-stdvga.bin";    // PCI 1234:1111
const std::string ASK = "Write it anyway? (y/n)";

// An 80-unit image of the demo's kind, with a PCI data structure for `pci` when given.
std::string demo_image(const char* pci = nullptr, bool good_sum = true) {
    rombuild::RomLayout layout;
    layout.size_units = 80;
    layout.fill = 0x90;
    layout.correct_checksum = good_sum;
    if (pci) {
        layout.pci = true;
        layout.pci_vendor = uint16_t(std::stoul(std::string(pci, 4), nullptr, 16));
        layout.pci_device = uint16_t(std::stoul(std::string(pci + 5, 4), nullptr, 16));
    }
    return bytes_of(rombuild::build_option_rom(layout));
}

// `image` with `bytes` at `at` and its last byte set again to make the sum 0.
std::string patched(std::string image, size_t at, const std::string& bytes) {
    image.replace(at, bytes.size(), bytes);
    image.back() = 0;
    uint8_t sum = 0;
    for (const char c : image) sum = uint8_t(sum + uint8_t(c));
    image.back() = char(-sum);
    return image;
}

enum class Outcome { Written, Declined };

struct Case {
    const char* title;
    std::string image;        // empty: the packaged image is not installed, skipped
    const char* pci;          // TARNWICK_SIM_PCI, or none
    std::string keys;
    std::vector<std::string> asked;  // the findings, in order; none: no question at all
    Outcome outcome;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

class ImageCheckE2eTest : public testing::TestWithParam<Case> {};

TEST_P(ImageCheckE2eTest, AsksAboutEachFindingAndHonoursTheAnswer) {
    const Case& c = GetParam();
    if (c.image.empty()) GTEST_SKIP() << "packaged image not installed (scripts/setup.sh installs it)";
    Sandbox box;
    box.write("new.rom", c.image);
    std::vector<std::pair<std::string, std::string>> env = {{"TARNWICK_SIM_KEYS", c.keys},
                                                            {"TARNWICK_SIM_SCREENS", box.path("s.txt")}};
    if (c.pci) env.push_back({"TARNWICK_SIM_PCI", c.pci});
    const RunResult r = box.run({"new.rom"}, env);
    const std::string screens = box.read("s.txt");
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    const std::string card = box.read(CARD);

    size_t at = screens.find("File load ok! Checksum:");
    ASSERT_NE(at, std::string::npos) << screens;
    for (const std::string& finding : c.asked) {
        at = screens.find(finding, at);
        ASSERT_NE(at, std::string::npos) << finding << "\n" << screens;
        // On the work window's next row: a text as wide as the window would leave one blank.
        const size_t next_row = screens.find('\n', at) + 1;
        const std::string row = screens.substr(next_row, screens.find('\n', next_row) - next_row);
        EXPECT_NE(row.find(ASK), std::string::npos) << "the question on the row after its finding\n" << screens;
        at = screens.find(ASK, at);
        ASSERT_NE(at, std::string::npos) << "the question follows its finding\n" << screens;
    }
    if (c.asked.empty()) {
        EXPECT_EQ(screens.find(ASK), std::string::npos) << screens;
    }
    if (c.outcome == Outcome::Declined) {
        EXPECT_EQ(r.exit_code, 10) << r.err << screens;
        EXPECT_EQ(screens.find("Do you want to save the VGA bios?"), std::string::npos) << "no backup question";
        EXPECT_TRUE(box.read("vga.rom").empty()) << "nothing saved";
        EXPECT_EQ(card, chip) << "nothing written";
    } else {
        EXPECT_EQ(r.exit_code, 0) << r.err << screens;
        EXPECT_NE(screens.find("Do you want to save the VGA bios? (y/n)n", at), std::string::npos) << screens;
        EXPECT_EQ(card.substr(0, c.image.size()), c.image) << "the image was written";
    }
}

const std::string MISMATCH = "This image is for PCI 1234:1111, the card is 1013:00b8.";
const std::string BAD_SUM = "The image's bytes don't sum to 0: a PC will not start it.";
const std::string NO_PCI_DATA = "The image has no PCI data; the card is PCI 1013:00b8.";
const std::string PXE = "/usr/lib/ipxe/qemu/pxe-e1000.rom";  // PCI 8086:100E, a network card's

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCheckE2eTest,
    testing::Values(
        Case{.title = "lgpl_vgabios_on_its_own_card",
             .image = file_bytes(VGABIOS),
             .pci = "1234:1111",
             .keys = "nyx",
             .asked = {},
             .outcome = Outcome::Written},
        Case{.title = "seabios_on_a_card_of_other_ids_declined",
             .image = file_bytes(SEABIOS),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {MISMATCH},
             .outcome = Outcome::Declined},
        Case{.title = "lgpl_vgabios_on_a_card_of_other_ids_written_anyway",
             .image = file_bytes(VGABIOS),
             .pci = "1013:00b8",
             .keys = "ynyx",
             .asked = {MISMATCH},
             .outcome = Outcome::Written},
        Case{.title = "lgpl_vgabios_where_the_primary_is_the_other_adapter",
             .image = file_bytes(VGABIOS),
             .pci = "1013:00b8,1234:1111",
             .keys = "nx",
             .asked = {MISMATCH},
             .outcome = Outcome::Declined},
        Case{.title = "pci_image_on_a_pc_without_pci_bios",
             .image = file_bytes(VGABIOS),
             .pci = nullptr,
             .keys = "nyx",
             .asked = {},
             .outcome = Outcome::Written},
        Case{.title = "isa_image_on_a_pci_pc_written_anyway",
             .image = demo_image(),
             .pci = "1013:00b8",
             .keys = "ynyx",
             .asked = {NO_PCI_DATA},
             .outcome = Outcome::Written},
        Case{.title = "isa_image_on_a_pci_pc_declined",
             .image = demo_image(),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {NO_PCI_DATA},
             .outcome = Outcome::Declined},
        Case{.title = "isa_image_on_a_pc_without_pci_bios",
             .image = demo_image(),
             .pci = nullptr,
             .keys = "nyx",
             .asked = {},
             .outcome = Outcome::Written},
        // The word at 18h leads 4 KB past the 40,960 bytes: no PCI data inside the image.
        Case{.title = "pci_pointer_past_the_end",
             .image = patched(demo_image("1013:00b8"), 0x18, std::string("\x00\xB0", 2)),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {"The image's PCI data pointer (b000) points past its end."},
             .outcome = Outcome::Declined},
        Case{.title = "pci_pointer_past_the_end_on_an_isa_pc",
             .image = patched(demo_image(), 0x18, std::string("\x00\xB0", 2)),
             .pci = nullptr,
             .keys = "ynyx",
             .asked = {"The image's PCI data pointer (b000) points past its end."},
             .outcome = Outcome::Written},
        // Base class 02h, a network controller, in the class code's last byte.
        Case{.title = "pci_data_for_a_network_card",
             .image = patched(demo_image("1013:00b8"), 0x100 + 0x0F, "\x02"),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {"The image's PCI data is for class 0200, not a display."},
             .outcome = Outcome::Declined},
        // iPXE's boot ROM for an Intel network card, cut to 40 KB with its sum made good again:
        // its PCI data (revision 3) names the network card's class and IDs.
        Case{.title = "ipxe_network_boot_rom",
             .image = file_bytes(PXE).empty() ? std::string()
                                     : patched(file_bytes(PXE).substr(0, 80 * 512), 2, std::string("\x50", 1)),
             .pci = "1013:00b8",
             .keys = "ynx",
             .asked = {"The image's PCI data is for class 0200, not a display.",
                       "This image is for PCI 8086:100e, the card is 1013:00b8."},
             .outcome = Outcome::Declined},
        Case{.title = "demo_image_with_its_cards_ids",
             .image = demo_image("1013:00b8"),
             .pci = "1013:00b8",
             .keys = "nyx",
             .asked = {},
             .outcome = Outcome::Written},
        Case{.title = "bad_sum_declined",
             .image = demo_image(nullptr, false),
             .pci = nullptr,
             .keys = "nx",
             .asked = {BAD_SUM},
             .outcome = Outcome::Declined},
        Case{.title = "bad_sum_written_anyway",
             .image = demo_image(nullptr, false),
             .pci = nullptr,
             .keys = "Ynyx",
             .asked = {BAD_SUM},
             .outcome = Outcome::Written},
        Case{.title = "bad_sum_and_other_ids_each_asked",
             .image = demo_image("1234:1111", false),
             .pci = "1013:00b8",
             .keys = "yynyx",
             .asked = {BAD_SUM, MISMATCH},
             .outcome = Outcome::Written},
        Case{.title = "bad_sum_answered_y_other_ids_n",
             .image = demo_image("1234:1111", false),
             .pci = "1013:00b8",
             .keys = "ynx",
             .asked = {BAD_SUM, MISMATCH},
             .outcome = Outcome::Declined},
        // "PCIR" at 40,950 (9FF6h), where the 40,960-byte image ends 10 bytes into its 24.
        Case{.title = "structure_cut_off_by_the_end",
             .image = patched(patched(demo_image("1013:00b8"), 0x9FF6, "PCIR"), 0x18, "\xF6\x9F"),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {"The image's PCI data structure is cut off by its end."},
             .outcome = Outcome::Declined},
        Case{.title = "code_type_not_x86",
             .image = patched(demo_image("1013:00b8"), 0x100 + 0x14, "\x03"),
             .pci = "1013:00b8",
             .keys = "nx",
             .asked = {"The image's PCI data is for code type 03, not x86."},
             .outcome = Outcome::Declined}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

}  // namespace
