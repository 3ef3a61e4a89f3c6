// Powering on the host program's simulated PC: the program's standard output and error made
// its DOS console, the settings read and checked (a value it cannot use ends the run with
// 120 before the program starts), the card loaded or the default card made from the demo
// ROM, the front end (the terminal for a person at one, else the headless one with its keys
// and screen log), and the last screen written when the process ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "optionrom/host/rom_builder.h"
#include "pc/host/headless.h"
#include "pc/host/terminal.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/host/run_end.h"

namespace {

sim::Machine* the_machine = nullptr;
sim::FlashCard* the_card = nullptr;
host::HeadlessFrontEnd* the_front_end = nullptr;

[[noreturn]] void refuse(const std::string& message) { sim::end_run_unnumbered(sim::SIM_EXIT_BAD_SETTING, message); }

bool make_directories(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// $XDG_STATE_HOME/tarnwick/card.bin, else ~/.local/state/tarnwick/card.bin; made from the
// demo ROM the first time.
std::string default_card() {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') state = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) state = std::string(home) + "/.local/state";
    else refuse("no home directory for the default card; set TARNWICK_SIM_CARD to a card file");
    const std::string directory = state + "/tarnwick";
    const std::string path = directory + "/card.bin";
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return path;
    std::string error;
    if (!make_directories(directory))
        refuse("cannot make " + directory + " for the default card: " + std::strerror(errno));
    if (!sim::save_card_file(path, rombuild::build_demo_chip(), error)) refuse(error);
    return path;
}

// What ending the run flushes, once (run_end.h): a file that fails here ends the process there.
void write_last_screen() {
    if (the_front_end && the_machine) the_front_end->write_screen(*the_machine, host::SCREEN_REASON_EXIT);
}

// A chip write that has ended by the virtual time the run ends at reaches the card file,
// though the program never read the chip again.
void settle_card() {
    if (the_card && the_machine) the_card->settle(*the_machine);
}

sim::Machine* power_on() {
    // The program's stdout and stderr are its DOS console from its first touch of the PC on.
    sim::route_program_console();
    sim::Config config;
    sim::ConfigError config_error;
    if (!sim::read_config_from_environment(config, config_error)) refuse(config_error.message);

    std::vector<host::ScriptKey> script;
    host::KeyScriptError key_error;
    if (config.keys && !host::parse_key_script(*config.keys, script, key_error))
        refuse("TARNWICK_SIM_KEYS: " + key_error.message);

    const std::string card_path = config.card_path.empty() ? default_card() : config.card_path;
    std::string error;
    std::unique_ptr<sim::FlashCard> card =
        sim::FlashCard::open(*sim::find_chip_row(config.chip.c_str()), config.fault, card_path, error, config.timing);
    if (!card) refuse("TARNWICK_SIM_CARD: " + error);
    the_card = card.get();

    // Held for the process's whole life, from here on, so that nothing counts as leaked
    // when a refused setting below ends the run.
    auto* machine = the_machine = new sim::Machine(config, std::move(card));
    sim::at_run_end(settle_card);
    if (!config.trace_path.empty() && !machine->trace().enabled())
        refuse("TARNWICK_SIM_TRACE: " + machine->trace().open_error());
    if (machine->printer().output_failed()) refuse("TARNWICK_SIM_PRINTER: " + machine->printer().open_error());

    if (!config.keys && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        if (!host::TerminalFrontEnd::usable(nullptr, error)) refuse(error);
        machine->set_front_end(new host::TerminalFrontEnd(*machine, host::TerminalFrontEnd::Options{}));
        return machine;
    }
    auto* front_end = the_front_end = new host::HeadlessFrontEnd(
        config.keys ? host::KeySupply(std::move(script)) : host::KeySupply(stdin, "standard input"));
    if (!front_end->open_screen_log(config.screens_path, error)) refuse("TARNWICK_SIM_SCREENS: " + error);
    if (config.screens_path.empty() && !config.keys) front_end->log_screens_to_standard_output();
    machine->set_front_end(front_end);

    sim::at_run_end(write_last_screen);
    return machine;
}

// Registered during static initialisation; the machine itself comes up at the program's
// first touch of the seam, after every static object exists. A file size limit is taken as
// a full disk from the start, before the program writes anything.
const bool power_on_registered = (sim::ignore_file_size_signal(), sim::set_power_on_hook(&power_on), true);

}  // namespace
