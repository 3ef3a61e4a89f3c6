// romtool: inspects, checks and repairs video BIOS images, and test-boots them on the
// simulated PC, before anyone writes them into a card.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/host/screen_text.h"
#include "pc/sim/bda.h"
#include "pc/sim/card.h"
#include "pc/sim/host_files.h"
#include "pc/sim/machine.h"
#include "pc/sim/x86_restart.h"
#include "tools/romtool/commands.h"

namespace {

constexpr uint32_t CHIP_BYTES = 131'072;
constexpr uint8_t ERASED_BYTE = 0xFF;
constexpr uint16_t VIDEO_BIOS_SEGMENT = 0xC000;
constexpr uint16_t VIDEO_BIOS_ENTRY = 3;

// The TARNWICK_SIM_* settings; one it cannot use ends the run with 120, as the program's.
sim::Config environment_config() {
    sim::Config config;
    sim::ConfigError error;
    if (!sim::read_config_from_environment(config, error)) {
        std::fprintf(stderr, "romtool: %s\n", error.message.c_str());
        std::exit(sim::SIM_EXIT_BAD_SETTING);
    }
    return config;
}

// The image in a chip of its own, the rest erased, behind C000 of a simulated PC (with the
// PCI bus of TARNWICK_SIM_PCI, if set): its initialisation run there as the program's
// restart runs it, what it did, and the screen it left.
int boot_test(const char* path, const romtool::RomFile& file) {
    std::vector<uint8_t> chip(CHIP_BYTES, ERASED_BYTE);
    for (uint32_t i = 0; i < file.size() && i < CHIP_BYTES; ++i) chip[i] = file.at(i);
    sim::Config config;
    config.pci = environment_config().pci;
    sim::Machine machine(config, std::make_unique<sim::PlainRom>(std::move(chip)));
    const sim::X86CallResult r = sim::x86_far_call(machine, VIDEO_BIOS_SEGMENT, VIDEO_BIOS_ENTRY, VIDEO_BIOS_SEGMENT,
                                                   sim::restart_registers(machine));
    if (r.at_entry.ax != 0) std::printf("%s: entered with AX=%04X, the primary PCI adapter's bus, device and function\n",
                                        path, r.at_entry.ax);
    const bool returned = r.end == sim::X86CallEnd::Returned;
    if (returned)
        std::printf("%s: the initialisation at C000:0003 returned after %llu instructions, %.6f s of virtual time\n",
                    path, static_cast<unsigned long long>(r.instructions), double(r.elapsed_ns) / 1e9);
    else
        std::printf("%s: the initialisation at C000:0003 did not return: %s\n", path, sim::describe_stop(r).c_str());
    std::printf("ports:\n");
    for (const auto& [port, use] : r.ports) std::printf("  %04X  %u reads, %u writes\n", port, use.reads, use.writes);
    std::printf("interrupts:\n");
    for (const auto& [number, use] : r.interrupts)
        std::printf("  %02Xh  %u call%s, %s\n", number, use.calls, use.calls == 1 ? "" : "s",
                    use.by_simulator ? "served by the PC's BIOS" : "through the image's own vector");
    if (!r.post_codes.empty()) {
        std::printf("post codes:");
        for (const uint8_t code : r.post_codes) std::printf(" %02X", code);
        std::printf("\n");
    }
    for (const std::string& line : r.debug_output) std::printf("debug: %s\n", line.c_str());
    const uint8_t mode = machine.load<uint8_t>(BDA_ADDR(video_mode));
    std::printf("text screen (video mode %02Xh):\n", mode);
    const host::TextPage page(machine.memory() + machine.video_base(), host::TEXT_PAGE_BYTES);
    std::fputs(host::render_text_page(page).c_str(), stdout);
    return returned ? romtool::ROMTOOL_EXIT_OK : romtool::ROMTOOL_EXIT_REFUSED;
}

// The PC the card command asks: the simulated one of the TARNWICK_SIM_* settings, its PCI
// bus from TARNWICK_SIM_PCI and C000 from the card file TARNWICK_SIM_CARD (the demo card
// when unset), read only. A setting it cannot use ends the run with 120, as the program's.
sim::Machine* power_on_for_card() {
    const sim::Config config = environment_config();
    std::vector<uint8_t> chip = rombuild::build_demo_chip();
    std::string card_error;
    // Held open to the end of the process: its shared lock keeps a run that writes the card
    // away while this one reads it.
    if (!config.card_path.empty() && sim::open_card_file(config.card_path, sim::CardAccess::Read, chip, card_error) < 0) {
        std::fprintf(stderr, "romtool: TARNWICK_SIM_CARD: %s\n", card_error.c_str());
        std::exit(sim::SIM_EXIT_BAD_SETTING);
    }
    static sim::Machine machine(config, std::make_unique<sim::PlainRom>(std::move(chip)));
    return &machine;
}

}  // namespace

int main(int argc, char** argv) {
    sim::ignore_file_size_signal();
    sim::set_power_on_hook(power_on_for_card);
    return romtool::romtool_main(argc, argv, boot_test);
}
