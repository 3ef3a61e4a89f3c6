// romtool as a user runs it: info on Debian's packaged video BIOS images and on the demo
// images, fix-checksum followed by info, diff, boot-test, and the refusals of bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::Sandbox;
using testing_support::file_bytes;
using e2e::bytes_of;

struct ToolRun {
    int exit_code;
    std::string out, err;
};

// romtool with `args` (each single-quoted), in the sandbox's directory, with `env` added to
// its environment, after the shell commands `limits` (a ulimit); one still running after a
// minute is stopped.
ToolRun romtool(const Sandbox& box, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& limits = "") {
    std::string command = "cd '" + box.dir() + "' && " + limits + " timeout -s KILL 60 env";
    for (const std::string& e : env) command += " '" + e + "'";
    command += " '" ROMTOOL_EXE "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " > romtool.out 2> romtool.err";
    const int status = std::system(command.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, box.read("romtool.out"), box.read("romtool.err")};
}

unsigned byte_sum(const std::string& bytes) {
    unsigned sum = 0;
    for (const char c : bytes) sum = (sum + uint8_t(c)) & 0xFF;
    return sum;
}

std::string hex(const char* format, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The packaged images and the card each is for (its PCI vendor and device), or none for an
// ISA-style image without a PCI data structure.
struct PackagedImage {
    const char* path;
    const char* pci;  // "vendor VVVV, device DDDD", or nullptr
};

void PrintTo(const PackagedImage& c, std::ostream* os) { *os << c.path; }

class RomtoolPackagedTest : public testing::TestWithParam<PackagedImage> {};

TEST_P(RomtoolPackagedTest, InfoReportsSumAndPciData) {
    const PackagedImage& c = GetParam();
    const std::string bytes = file_bytes(c.path);
    if (bytes.empty()) GTEST_SKIP() << c.path << " is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    const ToolRun r = romtool(box, {"info", c.path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(hex("size byte 0x%02X", uint8_t(bytes[2]))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(hex("byte sum 0x%02X", byte_sum(bytes))), std::string::npos) << r.out;
    if (c.pci) {
        EXPECT_NE(r.out.find(c.pci), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("class code 030000"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("code type 00"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(hex("image length %u x 512", unsigned(uint8_t(bytes[2])))), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("last image: yes"), std::string::npos) << r.out;
    } else {
        EXPECT_NE(r.out.find("no PCI data structure"), std::string::npos) << r.out;
    }
}

TEST_P(RomtoolPackagedTest, CheckWritesThemOnTheirOwnCardAndAsksOnAnother) {
    const PackagedImage& c = GetParam();
    if (file_bytes(c.path).empty()) GTEST_SKIP() << c.path << " is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    const std::string pci = c.pci ? c.pci : "";
    // "vendor VVVV, device DDDD" to VVVV:DDDD; an ISA card's image is written without a
    // question on a PC without a PCI BIOS.
    const std::string own = c.pci ? pci.substr(7, 4) + ":" + pci.substr(20, 4) : "";
    const ToolRun mine = c.pci ? romtool(box, {"check", c.path, "--card", own}) : romtool(box, {"check", c.path});
    EXPECT_EQ(mine.exit_code, 0) << mine.out << mine.err;
    EXPECT_NE(mine.out.find("would write it without a question"), std::string::npos) << mine.out;
    const ToolRun other = romtool(box, {"check", c.path, "--card", "5333:8811"});
    if (c.pci) {
        EXPECT_EQ(other.exit_code, 1) << other.out;
        std::string ids = own;
        for (char& ch : ids) ch = char(std::tolower(uint8_t(ch)));
        EXPECT_NE(other.out.find("asks    This image is for PCI " + ids + ", the card is 5333:8811."), std::string::npos)
            << other.out;
    } else {
        EXPECT_EQ(other.exit_code, 1) << "a PCI card's image would name the card\n" << other.out;
        EXPECT_NE(other.out.find("no PCI data structure"), std::string::npos) << other.out;
        EXPECT_NE(other.out.find("asks    The image has no PCI data; the card is PCI 5333:8811."), std::string::npos)
            << other.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RomtoolPackagedTest,
    testing::Values(PackagedImage{"/usr/share/vgabios/vgabios.bin", "vendor 1234, device 1111"},
                    PackagedImage{"/usr/share/vgabios/vgabios.cirrus.bin", "vendor 1013, device 00B8"},
                    PackagedImage{"/usr/share/vgabios/vgabios.vmware.bin", "vendor 15AD, device 0405"},
                    PackagedImage{"/usr/share/vgabios/vgabios.qxl.bin", "vendor 1B36, device 0100"},
                    PackagedImage{"/usr/share/vgabios/vgabios.banshee.bin", "vendor 121A, device 0003"},
                    PackagedImage{"/usr/share/seabios/vgabios-stdvga.bin", "vendor 1234, device 1111"},
                    PackagedImage{"/usr/share/seabios/vgabios-bochs-display.bin", "vendor 1234, device 1111"},
                    PackagedImage{"/usr/share/seabios/vgabios-cirrus.bin", "vendor 1013, device 00B8"},
                    PackagedImage{"/usr/share/seabios/vgabios-vmware.bin", "vendor 15AD, device 0405"},
                    PackagedImage{"/usr/share/seabios/vgabios-qxl.bin", "vendor 1B36, device 0100"},
                    PackagedImage{"/usr/share/seabios/vgabios-virtio.bin", "vendor 1AF4, device 1050"},
                    PackagedImage{"/usr/share/seabios/vgabios-ati.bin", "vendor 1002, device 5159"},
                    PackagedImage{"/usr/share/seabios/vgabios-isavga.bin", nullptr},
                    PackagedImage{"/usr/share/seabios/vgabios-ramfb.bin", nullptr}),
    [](const testing::TestParamInfo<PackagedImage>& info) {
        std::string name = info.param.path + std::string("/usr/share/").size();
        for (char& ch : name)
            if (!std::isalnum(uint8_t(ch))) ch = '_';
        return name;
    });

TEST(RomtoolBootTest, LgplVgaBiosReturnsAndShowsItsBanner) {
    const char* path = "/usr/share/vgabios/vgabios.bin";
    if (file_bytes(path).empty()) GTEST_SKIP() << path << " is not installed";
    Sandbox box;
    const ToolRun r = romtool(box, {"boot-test", path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("returned after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("03C0"), std::string::npos) << "the attribute controller was programmed\n" << r.out;
    EXPECT_NE(r.out.find("10h"), std::string::npos) << r.out;
    const size_t screen = r.out.find("text screen");
    ASSERT_NE(screen, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Bochs VGABios", screen), std::string::npos) << r.out;
}

TEST(RomtoolBootTest, EntersWithThePrimaryPciAdaptersAddressAsTheRestartDoes) {
    // SeaBIOS's VGA BIOS reads the IDs at the address AX gives through CF8h/CFCh.
    const char* path = "/usr/share/seabios/vgabios-stdvga.bin";
    if (file_bytes(path).empty()) GTEST_SKIP() << path << " is not installed";
    Sandbox box;
    const ToolRun with = romtool(box, {"boot-test", path}, {"TARNWICK_SIM_PCI=1234:1111,1013:00b8"});
    EXPECT_EQ(with.exit_code, 1) << "it hangs from the card\n" << with.out << with.err;
    EXPECT_NE(with.out.find("entered with AX=0008"), std::string::npos) << with.out;
    // It keeps the address it was given in its own segment, and that is its first write.
    EXPECT_NE(with.out.find("its first write into C000 was 08h at offset 99D4"), std::string::npos) << with.out;
    const ToolRun without = romtool(box, {"boot-test", path});
    EXPECT_EQ(without.out.find("entered with AX="), std::string::npos) << without.out;
    EXPECT_EQ(without.out.find("0CFE"), std::string::npos) << "no adapter at AX=0000\n" << without.out;
}

// Debian's video BIOS images run from the card as the program's restart runs them: the
// chip's protection is on after a write, so a byte an image writes into its own segment
// makes the chip answer status bits for a write cycle instead of code. SeaBIOS's images
// keep variables there (they expect a PC's BIOS to have copied them to RAM); the LGPL
// VGA BIOS's do not.
struct RestartCase {
    const char* path;
    const char* first_write;  // "E0h at offset 6820", or nullptr: it writes nothing into C000
};

std::string describe(const RestartCase& c) { return c.path; }

TEST(RomtoolBootTest, PackagedImagesRunFromTheCardsProtectedChip) {
    const RestartCase cases[] = {
        {"/usr/share/seabios/vgabios-stdvga.bin", "E0h at offset 6820"},
        {"/usr/share/seabios/vgabios-vmware.bin", "E0h at offset 6820"},
        {"/usr/share/seabios/vgabios-ati.bin", "F0h at offset 73A4"},
        {"/usr/share/seabios/vgabios-isavga.bin", "40h at offset 6680"},
        {"/usr/share/vgabios/vgabios.bin", nullptr},
        {"/usr/share/vgabios/vgabios.cirrus.bin", nullptr},
    };
    testing_support::for_each_case(cases, [](const RestartCase& c) {
        if (file_bytes(c.path).empty()) GTEST_SKIP() << c.path << " is not installed (scripts/setup.sh installs it)";
        Sandbox box;
        const ToolRun boot = romtool(box, {"boot-test", c.path});
        const ToolRun check = romtool(box, {"check", c.path});
        EXPECT_EQ(check.exit_code, 0) << "the program asks nothing about it\n" << check.out;
        if (c.first_write) {
            EXPECT_EQ(boot.exit_code, 1) << boot.out << boot.err;
            EXPECT_NE(boot.out.find("did not return"), std::string::npos) << boot.out;
            EXPECT_NE(boot.out.find(std::string("its first write into C000 was ") + c.first_write), std::string::npos)
                << boot.out;
            EXPECT_NE(boot.out.find("it expects to run from RAM. Started\n  from the card, as TARNWICK restarts it "
                                    "after a write, it hangs the PC; after\n  a reboot, when the PC's BIOS copies it "
                                    "to RAM (shadows it), it starts.\n"),
                      std::string::npos)
                << boot.out;
            std::string at = c.first_write;  // "E0h at offset 6820" as check words it
            at.replace(at.find(" at offset "), 11, " into C000 at offset ");
            EXPECT_NE(check.out.find("note    its initialisation writes " + at + " and does not return: the image "
                                     "expects to run from RAM: started from the card it hangs the PC, after a reboot"),
                      std::string::npos)
                << check.out;
        } else {
            EXPECT_EQ(boot.exit_code, 0) << boot.out << boot.err;
            EXPECT_EQ(boot.out.find("first write into C000"), std::string::npos) << boot.out;
            EXPECT_EQ(check.out.find("initialisation"), std::string::npos) << check.out;
        }
    });
}

// EFI images (PCI code type 3), as iPXE's QEMU ROMs carry one behind their legacy image:
// offset 2 holds a 16-bit initialisation size over which the bytes sum to 0.
const char* const IPXE_EFI = "/usr/lib/ipxe/qemu/efi-e1000.rom";
constexpr size_t IPXE_EFI_IMAGE = 0x12600;  // where its second image, the EFI driver, begins

TEST(RomtoolEfiTest, InfoShowsTheEfiHeaderAndItsSumHolds) {
    const std::string rom = file_bytes(IPXE_EFI);
    if (rom.empty()) GTEST_SKIP() << IPXE_EFI << " is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    box.write("efi.rom", rom.substr(IPXE_EFI_IMAGE));
    struct Case {
        const char* file;
        const char* at;  // the EFI image's offset in it
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.file); };
    testing_support::for_each_case({Case{IPXE_EFI, "0x12600"}, Case{"efi.rom", "0x00000"}},
                                   case_name, [&](const Case& c) {
        const ToolRun r = romtool(box, {"info", c.file});
        const size_t image = r.out.find(std::string("at ") + c.at + "\n  signature 55 AA: option ROM\n  EFI header: "
                                        "signature 0EF1, initialisation size 0x0155: 341 x 512 = 174592 bytes\n"
                                        "    subsystem 11 (boot service driver), machine type 8664 (x64), compression "
                                        "0 (none)\n    PE/COFF image at 0x0038\n  byte sum 0x00: checksum holds\n");
        EXPECT_NE(image, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("does not hold"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("code type 03 (EFI)"), std::string::npos) << r.out;
        EXPECT_EQ(r.exit_code, 1) << "it would not load or start";
    });
    const ToolRun alone = romtool(box, {"info", "efi.rom"});
    EXPECT_NE(alone.out.find("would not load or start: an EFI image has no x86 entry point"), std::string::npos)
        << alone.out;
}

TEST(RomtoolEfiTest, CheckGivesItsSizeAndBootTestRefusesIt) {
    const std::string rom = file_bytes(IPXE_EFI);
    if (rom.empty()) GTEST_SKIP() << IPXE_EFI << " is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    box.write("efi.rom", rom.substr(IPXE_EFI_IMAGE));
    const ToolRun check = romtool(box, {"check", "efi.rom"});
    EXPECT_EQ(check.exit_code, 9) << check.out;
    for (const char* line :
         {"note    an EFI image: initialisation size 0x0155, 341 x 512 = 174592 bytes, the file's length",
          "refuses size byte 0x55 says 43520 bytes, the file has 174592: \"File size error!\"", "ok      byte sum 0x00",
          "ok      image length 341 x 512 bytes, as its initialisation size says",
          "asks    The image's PCI data is for code type 03, not x86."})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    const ToolRun boot = romtool(box, {"boot-test", "efi.rom"});
    EXPECT_EQ(boot.exit_code, 1) << boot.out << boot.err;
    EXPECT_NE(boot.err.find("romtool: efi.rom is an EFI image (code type 03): it has no x86 entry point to run"),
              std::string::npos)
        << boot.err;
    EXPECT_EQ(boot.out, "") << "nothing was run";
    // The legacy image before it is x86 and runs.
    const ToolRun legacy = romtool(box, {"boot-test", IPXE_EFI});
    EXPECT_EQ(legacy.err.find("no x86 entry point"), std::string::npos) << legacy.err;
}

// iPXE's legacy boot ROM carries a Plug and Play expansion header and PCI data of
// revision 3; a header whose own bytes do not sum to 0 says so.
TEST(RomtoolInfoTest, ShowsThePnpHeaderAndThePci30Fields) {
    const char* path = "/usr/lib/ipxe/qemu/pxe-e1000.rom";
    const std::string rom = file_bytes(path);
    if (rom.empty()) GTEST_SKIP() << path << " is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    std::string bad = rom;
    bad[0x40 + 0x1A] = char(bad[0x40 + 0x1A] + 1);  // the bootstrap entry vector, not the header's checksum
    bad[0x10] = char(bad[0x10] - 1);                 // the image's sum kept
    box.write("bad.rom", bad);
    struct Case {
        const char* file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {path,
         {"  PCI data structure at 0x0001C: revision 3, 28 bytes\n",
          "    image length 147 x 512 = 75264 bytes, last image: yes\n    device list at 0x04BF: 100E\n"
          "    maximum run-time length 7 x 512 = 3584 bytes\n    configuration utility code header: none\n"
          "    DMTF CLP entry point: none\n",
          "  $PnP header at 0x00040: revision 1, 2 x 16 bytes, sum 0x00: checksum holds\n",
          "    manufacturer \"http://ipxe.org\"\n    product \"iPXE\"\n",
          "bootstrap entry 0385\n"}},
        {"bad.rom", {"  $PnP header at 0x00040: revision 1, 2 x 16 bytes, sum 0x01: checksum does not hold\n",
                     "  byte sum 0x00: checksum holds\n"}},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.file); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const ToolRun r = romtool(box, {"info", c.file});
        for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    });
    // The demo image has neither.
    box.write("demo.rom", bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})));
    const ToolRun demo = romtool(box, {"info", "demo.rom"});
    EXPECT_NE(demo.out.find("  no $PnP header\n"), std::string::npos) << demo.out;
}

struct BootCase {
    const char* title;
    std::string image;
    int exit_code;
    std::string output;
};

void PrintTo(const BootCase& c, std::ostream* os) { *os << c.title; }

std::string spinning_image() {
    std::vector<uint8_t> bytes = rombuild::build_option_rom(rombuild::RomLayout{});
    bytes[3] = 0xEB;
    bytes[4] = 0xFE;
    return bytes_of(bytes);
}

class RomtoolBootCaseTest : public testing::TestWithParam<BootCase> {};

TEST_P(RomtoolBootCaseTest, Reports) {
    const BootCase& c = GetParam();
    Sandbox box;
    box.write("image.rom", c.image);
    const ToolRun r = romtool(box, {"boot-test", "image.rom"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, RomtoolBootCaseTest,
    testing::Values(BootCase{"demo_image_writes_its_banner", bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})), 0,
                             "TARNWICK demo video BIOS"},
                    BootCase{"entry_that_spins", spinning_image(), 1, "spinning at C000:0003"}),
    [](const testing::TestParamInfo<BootCase>& info) { return std::string(info.param.title); });

TEST(RomtoolFixChecksumTest, ThenInfoAgrees) {
    struct Case {
        std::vector<std::string> extra;
        unsigned offset;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.offset); };
    testing_support::for_each_case({Case{{}, 32767}, Case{{"--byte", "0x10"}, 0x10}, Case{{"--byte", "010"}, 10}},
                                   case_name, [&](const Case& c) {
        Sandbox box;
        rombuild::RomLayout layout;
        layout.correct_checksum = false;
        box.write("bad.rom", bytes_of(rombuild::build_option_rom(layout)));
        const ToolRun before = romtool(box, {"info", "bad.rom"});
        EXPECT_EQ(before.exit_code, 1);
        EXPECT_NE(before.out.find("checksum does not hold"), std::string::npos) << before.out;

        std::vector<std::string> args = {"fix-checksum", "bad.rom"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun fixed = romtool(box, args);
        EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
        EXPECT_NE(fixed.out.find(hex("byte 0x%05X changed from", c.offset)), std::string::npos) << fixed.out;
        EXPECT_EQ(byte_sum(box.read("bad.rom")), 0u);

        const ToolRun after = romtool(box, {"info", "bad.rom"});
        EXPECT_EQ(after.exit_code, 0) << after.out;
        EXPECT_NE(after.out.find("byte sum 0x00: checksum holds"), std::string::npos) << after.out;
    });
}

TEST(RomtoolDiffTest, NamesThePagesThatDiffer) {
    Sandbox box;
    const std::string a = bytes_of(rombuild::build_option_rom(rombuild::RomLayout{}));
    std::string b = a;
    b[0x1234] = char(b[0x1234] ^ 0x01);
    b[0x1235] = char(b[0x1235] ^ 0x01);
    box.write("a.rom", a);
    box.write("b.rom", b);
    const ToolRun differ = romtool(box, {"diff", "a.rom", "b.rom"});
    EXPECT_EQ(differ.exit_code, 1);
    EXPECT_NE(differ.out.find("page 36 (0x01200-0x0127F): 2 bytes differ"), std::string::npos) << differ.out;
    EXPECT_NE(differ.out.find("1 of 256 pages differ"), std::string::npos) << differ.out;
    const ToolRun same = romtool(box, {"diff", "a.rom", "a.rom"});
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_NE(same.out.find("0 of 256 pages differ"), std::string::npos) << same.out;
}

TEST(RomtoolDiffTest, CollapsesARunOfDifferingPagesIntoARange) {
    Sandbox box;
    const std::string a = bytes_of(rombuild::build_option_rom(rombuild::RomLayout{}));
    std::string b = a;
    for (size_t i = 3 * 128 + 5; i < 6 * 128; i += 64) b[i] = char(b[i] ^ 0xFF);  // pages 3 to 5, 6 bytes
    b[36 * 128] = char(b[36 * 128] ^ 0xFF);
    b.resize(b.size() - 256);  // pages 254 and 255 only in A
    box.write("a.rom", a);
    box.write("b.rom", b);
    const ToolRun r = romtool(box, {"diff", "a.rom", "b.rom"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\npages 3-5 (0x00180-0x002FF): 6 bytes differ\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\npage 36 (0x01200-0x0127F): 1 byte differs\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\npages 254-255 (0x07F00-0x07FFF): 256 bytes differ\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("page 4 "), std::string::npos) << "no line of its own\n" << r.out;
    EXPECT_NE(r.out.find("6 of 256 pages differ"), std::string::npos) << r.out;
}

struct Refusal {
    const char* title;
    std::string command;
    std::string file;  // written as image.rom unless empty
    int exit_code;
    std::string message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.title; }

class RomtoolRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RomtoolRefusalTest, SaysWhyWithItsCode) {
    const Refusal& c = GetParam();
    Sandbox box;
    if (!c.file.empty()) box.write("image.rom", c.file);
    const std::string before = box.read("image.rom");
    const ToolRun r = romtool(box, {c.command, "image.rom"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(box.read("image.rom"), before) << "the file is left as it was";
}

std::string with_size_byte(uint8_t units, size_t length) {
    std::string bytes(length, '\0');
    bytes[0] = char(0x55), bytes[1] = char(0xAA), bytes[2] = char(units);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, RomtoolRefusalTest,
    testing::Values(
        Refusal{.title = "info_missing_file",
                .command = "info",
                .file = "",
                .exit_code = 3,
                .message = "cannot open image.rom"},
        Refusal{.title = "boot_test_missing_file",
                .command = "boot-test",
                .file = "",
                .exit_code = 3,
                .message = "cannot open image.rom"},
        Refusal{.title = "info_header_cut_off",
                .command = "info",
                .file = std::string("\x55\xAA", 2),
                .exit_code = 4,
                .message = "too short for an option-ROM header"},
        Refusal{.title = "info_shorter_than_its_size_byte",
                .command = "info",
                .file = with_size_byte(4, 1000),
                .exit_code = 4,
                .message = "is short: 1000 bytes, its size byte 0x04 says 2048"},
        Refusal{.title = "fix_checksum_short_file",
                .command = "fix-checksum",
                .file = with_size_byte(4, 1000),
                .exit_code = 4,
                .message = "is short"},
        Refusal{.title = "info_no_signature",
                .command = "info",
                .file = std::string("\xAA\x55\x01", 3) + std::string(509, 'A'),
                .exit_code = 5,
                .message = "not an option ROM: it begins AA 55"},
        Refusal{.title = "boot_test_no_signature",
                .command = "boot-test",
                .file = std::string(512, '\0'),
                .exit_code = 5,
                .message = "not an option ROM"},
        Refusal{.title = "info_size_byte_0",
                .command = "info",
                .file = with_size_byte(0, 512),
                .exit_code = 6,
                .message = "size byte 0"},
        Refusal{.title = "fix_checksum_size_byte_0",
                .command = "fix-checksum",
                .file = with_size_byte(0, 512),
                .exit_code = 6,
                .message = "size byte 0"},
        Refusal{.title = "fix_checksum_longer_than_its_size_byte",
                .command = "fix-checksum",
                .file = with_size_byte(1, 1024),
                .exit_code = 7,
                .message = "is 1024 bytes but its size byte 0x01 says 512: not changed"},
        Refusal{.title = "unknown_command",
                .command = "erase",
                .file = "",
                .exit_code = 2,
                .message = "unknown command erase"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.title); });

// An image for PCI 1234:1111 (structure at 100h) changed by `change`, the sum kept 0 unless
// the change is to the sum itself.
std::string pci_image(const std::function<void(std::vector<uint8_t>&)>& change = {}, bool keep_sum = true) {
    rombuild::RomLayout layout;
    layout.pci = true;
    layout.pci_vendor = 0x1234;
    layout.pci_device = 0x1111;
    std::vector<uint8_t> bytes = rombuild::build_option_rom(layout);
    if (change) change(bytes);
    if (keep_sum) {
        bytes.back() = 0;
        bytes.back() = uint8_t(-rombuild::byte_sum(bytes, bytes.size()));
    }
    return bytes_of(bytes);
}

struct CheckCase {
    const char* title;
    std::string file;
    std::vector<std::string> extra;  // after the file name
    int exit_code;
    std::vector<std::string> lines;  // each in the output
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.title; }

class RomtoolCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(RomtoolCheckTest, ReportsEachFindingAndWhatTarnwickMakesOfIt) {
    const CheckCase& c = GetParam();
    Sandbox box;
    box.write("image.rom", c.file);
    std::vector<std::string> args = {"check", "image.rom"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun r = romtool(box, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_NE((r.out + r.err).find(line), std::string::npos) << line << "\n" << r.out << r.err;
    EXPECT_EQ(box.read("image.rom"), c.file) << "only read";
}

const std::string CARD = "1234:1111";

INSTANTIATE_TEST_SUITE_P(
    Images, RomtoolCheckTest,
    testing::Values(
        CheckCase{.title = "pci_image_on_its_card",
                  .file = pci_image(),
                  .extra = {"--card", CARD},
                  .exit_code = 0,
                  .lines = {"ok      PCI data structure at 0x00100: \"PCIR\", revision 0", "ok      code type 00",
                            "ok      PCI 1234:1111, the card's IDs", "would write it without a question"}},
        CheckCase{.title = "bad_sum",
                  .file = pci_image([](auto& b) { b[0x40] ^= 1; }, false),
                  .extra = {"--card", CARD},
                  .exit_code = 1,
                  .lines = {"asks    The image's bytes don't sum to 0: a PC will not start it.",
                            "would ask 1 question"}},
        CheckCase{.title = "structure_cut_off",
                  .file = pci_image([](auto& b) {
                      std::copy_n("PCIR", 4, b.end() - 8);
                      b[0x18] = uint8_t(b.size() - 8), b[0x19] = uint8_t((b.size() - 8) >> 8);
                  }),
                  .extra = {},
                  .exit_code = 1,
                  .lines = {"note    PCI data structure at 0x07FF8 cut off by the image's end",
                            "asks    The image's PCI data structure is cut off by its end."}},
        CheckCase{.title = "efi_code",
                  .file = pci_image([](auto& b) { b[0x114] = 0x03; }),
                  .extra = {"--card", CARD},
                  .exit_code = 1,
                  .lines = {"asks    The image's PCI data is for code type 03, not x86."}},
        CheckCase{.title = "pointer_past_the_end",
                  .file = pci_image([](auto& b) { b[0x18] = 0x00, b[0x19] = 0x90; }),
                  .extra = {},
                  .exit_code = 1,
                  .lines = {"asks    The image's PCI data pointer (9000) points past its end.",
                            "would ask 1 question"}},
        CheckCase{.title = "network_card_class",
                  .file = pci_image([](auto& b) { b[0x10F] = 0x02; }),
                  .extra = {"--card", CARD},
                  .exit_code = 1,
                  .lines = {"asks    The image's PCI data is for class 0200, not a display.", "would ask 1 question"}},
        CheckCase{.title = "next_image_where_the_file_ends",
                  .file = pci_image([](auto& b) { b[0x115] = 0x00; }),
                  .extra = {"--card", CARD},
                  .exit_code = 0,
                  .lines = {"note    not marked as the last image: the PCI data says another image follows at 0x08000, "
                            "where the file ends"}},
        CheckCase{.title = "two_questions",
                  .file = pci_image([](auto& b) { b[0x114] = 0x03; b[0x40] ^= 1; }, false),
                  .extra = {"--card", "1013:00b8"},
                  .exit_code = 1,
                  .lines = {"would ask 3 questions", "This image is for PCI 1234:1111, the card is 1013:00b8."}},
        CheckCase{.title = "misaligned_short_structure_and_length_are_notes",
                  .file = pci_image([](auto& b) {
                      std::copy_n(b.begin() + 0x100, 0x18, b.begin() + 0x102);
                      b[0x18] = 0x02, b[0x19] = 0x01;
                      b[0x102 + 0x0A] = 0x10;  // structure length 16
                      b[0x102 + 0x10] = 0x20;  // image length 32 units
                  }),
                  .extra = {"--card", CARD},
                  .exit_code = 0,
                  .lines = {"note    PCI data structure at 0x00102 is not on a 4-byte boundary",
                            "note    structure length 16, less than the 24", "note    image length 32 x 512 bytes, the size byte says 64",
                            "would write it without a question"}},
        CheckCase{.title = "chain_of_two_images",
                  .file = []() {
                      std::string first = pci_image([](auto& b) { b[0x115] = 0x00; });  // not the last
                      std::string second = pci_image([](auto& b) { b[0x114] = 0x03; });
                      return first + second;
                  }(),
                  .extra = {"--card", CARD},
                  .exit_code = 9,
                  .lines = {"refuses size byte 0x40 says 32768 bytes, the file has 65536",
                            "note    not marked as the last image: another follows at 0x08000",
                            "note    image 2 at 0x08000: code type 03 (EFI), PCI 1234:1111, 64 x 512 bytes, the last image",
                            "would not load it"}},
        CheckCase{.title = "chain_ends_unmarked",
                  .file = pci_image([](auto& b) { b[0x115] = 0x00; }) + std::string(512, '\0'),
                  .extra = {},
                  .exit_code = 9,
                  .lines = {"note    image 2 at 0x08000: no 55 AA signature",
                            "note    the chain of images ends at 0x08000 with none marked last"}},
        CheckCase{.title = "isa_image_on_a_pci_card",
                  .file = bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})),
                  .extra = {"--card", CARD},
                  .exit_code = 1,
                  .lines = {"ok      no PCI data structure (an ISA card's image)",
                            "asks    The image has no PCI data; the card is PCI 1234:1111."}},
        CheckCase{.title = "isa_image",
                  .file = bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})),
                  .extra = {},
                  .exit_code = 0,
                  .lines = {"ok      no PCI data structure (an ISA card's image)",
                            "would write it without a question"}},
        CheckCase{.title = "no_signature",
                  .file = std::string(512, '\0'),
                  .extra = {},
                  .exit_code = 9,
                  .lines = {"refuses signature 00 00, not 55 AA"}},
        CheckCase{.title = "whole_window_loads",
                  .file = with_size_byte(0x80, 65536),
                  .extra = {},
                  .exit_code = 1,
                  .lines = {"ok      size byte 0x80: 65536 bytes, the file's length"}},
        CheckCase{.title = "too_long_to_load",
                  .file = with_size_byte(0x81, 0x81 * 512),
                  .extra = {},
                  .exit_code = 9,
                  .lines = {"refuses size byte 0x81: 66048 bytes, more than the 65536 the write action loads"}},
        CheckCase{.title = "header_cut_off",
                  .file = std::string("\x55\xAA", 2),
                  .extra = {},
                  .exit_code = 9,
                  .lines = {"too short for an option-ROM header"}},
        CheckCase{.title = "bad_card",
                  .file = pci_image(),
                  .extra = {"--card", "1234-1111"},
                  .exit_code = 2,
                  .lines = {"--card takes VVVV:DDDD"}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.title); });

TEST(RomtoolCheckTest, MissingFileIsExit3) {
    Sandbox box;
    const ToolRun r = romtool(box, {"check", "nosuch.rom"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("cannot open nosuch.rom"), std::string::npos) << r.err;
}

struct CardCase {
    const char* title;
    std::vector<std::string> env;  // besides TARNWICK_SIM_CARD
    int exit_code;
    std::vector<std::string> lines;
};

std::string describe(const CardCase& c) { return c.title; }

TEST(RomtoolCardTest, ReportsTheSimulatedPcsDisplayControllersAndTheImageAtC000) {
    const CardCase cases[] = {
        {"no_pci_bios", {}, 0, {"no PCI BIOS: INT 1Ah AX=B101h returned with the carry set, AH=81"}},
        {"own_card",
         {"TARNWICK_SIM_PCI=1234:1111/1af4:1100,1013:00b8"},
         0,
         {"PCI BIOS 2.10: mechanisms 1, last bus 0",
          "bus 0, device 1, function 0: PCI 1234:1111, subsystem 1af4:1100",
          "class 030000 (display controller, VGA-compatible), expansion ROM BAR 00000000",
          "bus 0, device 2, function 0: PCI 1013:00b8, subsystem 0000:0000",
          "primary: bus 0, device 1, function 0, PCI 1234:1111",
          "C000: an option ROM of 32768 bytes for PCI 1234:1111: the primary adapter's IDs"}},
        {"other_card_primary",
         {"TARNWICK_SIM_PCI=1013:00b8,1234:1111"},
         1,
         {"primary: bus 0, device 1, function 0, PCI 1013:00b8", "not the primary adapter's IDs"}},
        {"bad_setting", {"TARNWICK_SIM_PCI=1234"}, 120, {"TARNWICK_SIM_PCI=\"1234\" cannot be used"}},
    };
    testing_support::for_each_case(cases, [](const CardCase& c) {
        Sandbox box;
        std::string chip = pci_image();
        chip.resize(rombuild::CHIP_BYTES, char(rombuild::ERASED_BYTE));
        box.write("card.bin", chip);
        std::vector<std::string> env = c.env;
        env.push_back("TARNWICK_SIM_CARD=" + box.path("card.bin"));
        const ToolRun r = romtool(box, {"card"}, env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        for (const std::string& line : c.lines)
            EXPECT_NE((r.out + r.err).find(line), std::string::npos) << line << "\n" << r.out << r.err;
        EXPECT_EQ(box.read("card.bin"), chip) << "the card is only read";
    });
}

TEST(RomtoolHelpTest, ListsTheCommands) {
    Sandbox box;
    const ToolRun r = romtool(box, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* command :
         {"info IMAGE", "fix-checksum IMAGE", "diff A B", "check IMAGE [--card VVVV:DDDD]", "card", "boot-test IMAGE"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

// As a DOS program is asked for its help, and every line fits an 80-column screen without
// wrapping, the usage that follows a mistake too.
TEST(RomtoolHelpTest, SlashQuestionMarkShowsItAndEveryLineFits79Columns) {
    Sandbox box;
    const ToolRun help = romtool(box, {"/?"});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_EQ(help.out, romtool(box, {"--help"}).out);
    const ToolRun mistake = romtool(box, {"erase"});
    for (const std::string& text : {help.out, mistake.err}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
}

// A full disk (a file size limit of 8 KB, SIGXFSZ ignored) under fix-checksum: the image is
// left as it was, no temporary stays beside it; through a symlink the link stays a link and
// its target is the file fixed.
TEST(RomtoolFixChecksumTest, RewritesAtomically) {
    rombuild::RomLayout layout;
    layout.correct_checksum = false;
    const std::string bad = bytes_of(rombuild::build_option_rom(layout));
    {
        Sandbox box;
        box.write("bad.rom", bad);
        const ToolRun full = romtool(box, {"fix-checksum", "bad.rom"}, {}, "trap '' XFSZ; ulimit -f 16;");
        EXPECT_EQ(full.exit_code, 8) << full.err;
        EXPECT_NE(full.err.find("cannot write bad.rom"), std::string::npos) << full.err;
        EXPECT_EQ(box.read("bad.rom"), bad);
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(box.dir())) files += e.path().filename().string()[0] == 'b';
        EXPECT_EQ(files, 1u) << "no temporary left";
    }
    {
        Sandbox box;
        box.write("bad.rom", bad);
        std::filesystem::create_symlink("bad.rom", box.path("link.rom"));
        const ToolRun fixed = romtool(box, {"fix-checksum", "link.rom"});
        EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
        EXPECT_TRUE(std::filesystem::is_symlink(box.path("link.rom")));
        EXPECT_EQ(byte_sum(box.read("bad.rom")), 0u);
    }
}

// --byte takes decimal or 0x hexadecimal digits, nothing else.
TEST(RomtoolFixChecksumTest, ByteOffsetIsDecimalOrHexOnly) {
    Sandbox box;
    box.write("a.rom", bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})));
    const auto case_name = [&](const std::string bad) { return testing::PrintToString(bad); };
    testing_support::for_each_case({"0x0x10", "1e3", " 16", "-16", "0x", "16k"}, case_name, [&](const std::string bad) {
        EXPECT_EQ(romtool(box, {"fix-checksum", "a.rom", "--byte", bad}).exit_code, 2);
    });
}

// A FIFO with no writer is no image: refused at once rather than waited on.
TEST(RomtoolFilesTest, FifoIsRefusedWithoutBlocking) {
    Sandbox box;
    ASSERT_EQ(mkfifo(box.path("fifo").c_str(), 0600), 0);
    box.write("a.rom", bytes_of(rombuild::build_option_rom(rombuild::RomLayout{})));
    const auto case_name = [&](const std::vector<std::string>& args) { return testing::PrintToString(args[0]); };
    testing_support::for_each_case({std::vector<std::string>{"info", "fifo"},
                                    std::vector<std::string>{"diff", "a.rom", "fifo"},
                                    std::vector<std::string>{"fix-checksum", "fifo"}},
                                   case_name, [&](const std::vector<std::string>& args) {
        const ToolRun r = romtool(box, args);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find("fifo: not a regular file"), std::string::npos) << r.err;
    });
}

}  // namespace
