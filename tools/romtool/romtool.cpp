// romtool: inspects, checks and repairs video BIOS images, and test-boots them on the
// simulated PC, before anyone writes them into a card.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "optionrom/header.h"
#include "optionrom/host/rom_builder.h"
#include "pc/host/screen_text.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/restart/x86_restart.h"
#include "tools/romtool/commands.h"

namespace {

constexpr uint8_t ERASED_BYTE = 0xFF;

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

// A simulated PC whose card's chip holds the image (the rest erased) with its software
// data protection on, as the program's write leaves it: a byte the image writes into its
// own segment starts no write, and the chip answers status bits instead of code for a
// write cycle. The PCI bus of TARNWICK_SIM_PCI, the chip of TARNWICK_SIM_CHIP and the
// timing of TARNWICK_SIM_TIMING, as the program's.
struct ImageOnCard {
    std::unique_ptr<sim::Machine> machine;
    sim::X86CallResult result;
};

ImageOnCard restart_image(const romtool::RomFile& file) {
    const sim::Config settings = environment_config();
    std::vector<uint8_t> chip(sim::CARD_CHIP_BYTES, ERASED_BYTE);
    for (uint32_t i = 0; i < file.size() && i < sim::CARD_CHIP_BYTES; ++i) chip[i] = file.at(i);
    sim::Config config;
    config.pci = settings.pci;
    config.chip = settings.chip;
    config.timing = settings.timing;
    const sim::ChipRow& row = *sim::find_chip_row(settings.chip.c_str());
    ImageOnCard run;
    run.machine = std::make_unique<sim::Machine>(
        config, std::make_unique<sim::FlashCard>(row, sim::ChipFault{}, std::move(chip),
                                                 sim::FlashNonVolatile{true, 0}, settings.timing));
    run.result = sim::x86_far_call(*run.machine, sim::ROM_WINDOW_SEGMENT, ROM_INIT_OFFSET, sim::ROM_WINDOW_SEGMENT,
                                   sim::restart_registers(*run.machine));
    return run;
}

// check's question to the emulated PC.
bool restart_probe(const romtool::RomFile& file, romtool::RestartRun& out) {
    const sim::X86CallResult r = restart_image(file).result;
    out.returned = r.end == sim::X86CallEnd::Returned;
    out.rom_written = r.rom_written;
    out.rom_write_offset = r.rom_write_offset;
    out.rom_write_value = r.rom_write_value;
    return true;
}

// The initialisation run as the program's restart runs it, what it did, and the screen it
// left.
int boot_test(const char* path, const romtool::RomFile& file) {
    const ImageOnCard run = restart_image(file);
    const sim::X86CallResult& r = run.result;
    sim::Machine& machine = *run.machine;
    if (r.at_entry.ax != 0) std::printf("%s: entered with AX=%04X, the primary PCI adapter's bus, device and function\n",
                                        path, r.at_entry.ax);
    const bool returned = r.end == sim::X86CallEnd::Returned;
    if (returned)
        std::printf("%s: the initialisation at C000:0003 returned after %llu instructions, %.6f s of virtual time\n",
                    path, static_cast<unsigned long long>(r.instructions), double(r.elapsed_ns) / 1e9);
    else
        std::printf("%s: the initialisation at C000:0003 did not return: %s\n", path, sim::describe_stop(r).c_str());
    if (r.rom_written) {
        std::printf("%s: %s\n", path, sim::describe_rom_write(r).c_str());
        std::fputs(romtool::RUNS_FROM_RAM, stdout);
    }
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
    return romtool::romtool_main(argc, argv, boot_test, restart_probe);
}
