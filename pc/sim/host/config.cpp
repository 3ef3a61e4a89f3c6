// Reading and checking the simulator's settings.
#include "pc/sim/host/config.h"

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

constexpr uint32_t CONVENTIONAL_MEMORY_BYTES = 640 * 1024;

struct Choice {
    const char* name;
    CpuMode mode;
};
constexpr Choice CPU_CHOICES[] = {
    {"real", CpuMode::Real}, {"protected", CpuMode::Protected}, {"v86", CpuMode::Virtual8086}};

bool refuse(ConfigError& error, const char* variable, const char* value, const std::string& accepted) {
    error.variable = variable;
    error.message = std::string(variable) + "=\"" + value + "\" cannot be used; it takes " + accepted + ".";
    return false;
}

}  // namespace

bool read_config(EnvLookup lookup, void* context, Config& config, ConfigError& error) {
    config = Config{};
    // Set but empty is a value like any other, refused where it means nothing: never taken
    // for unset, which would fall back to a default (the default card) the user did not ask for.
    auto get = [&](const char* name) -> const char* { return lookup(name, context); };

    if (const char* v = get("TARNWICK_SIM_CHIP")) {
        if (!find_chip_row(v)) {
            std::string names;
            for (uint32_t i = 0; i < CHIP_ROW_COUNT; ++i)
                names += std::string(i == 0 ? "" : i + 1 == CHIP_ROW_COUNT ? " or " : ", ") + CHIP_ROWS[i].name;
            return refuse(error, "TARNWICK_SIM_CHIP", v, names);
        }
        config.chip = v;
    }
    if (const char* v = get("TARNWICK_SIM_FAULT")) {
        const uint32_t chip_bytes = find_chip_row(config.chip.c_str())->size_bytes;
        if (!parse_chip_fault(v, chip_bytes, config.fault))
            return refuse(error, "TARNWICK_SIM_FAULT", v,
                          "stuck-write, slow, ignore-id-exit, weak:OFFSET (a chip offset, decimal or 0x hex, below " +
                              std::to_string(chip_bytes) + ") or power-cut:PAGE (a page, decimal or 0x hex, below " +
                              std::to_string(chip_bytes / FLASH_MAX_PAGE_BYTES) + ")");
    }
    if (const char* v = get("TARNWICK_SIM_TIMING")) {
        if (!parse_chip_timing(v, config.timing))
            return refuse(error, "TARNWICK_SIM_TIMING", v,
                          "typical (the datasheets' typical times) or worst (their longest write cycles and ID "
                          "access, the page load ended as soon as its guaranteed window has passed)");
    }
    if (const char* v = get("TARNWICK_SIM_SHADOW")) {
        const std::string s(v);
        if (s == "off") config.shadow = ShadowMode::Off;
        else if (s == "read") config.shadow = ShadowMode::Read;
        else if (s == "readwrite") config.shadow = ShadowMode::ReadWrite;
        else
            return refuse(error, "TARNWICK_SIM_SHADOW", v,
                          "off, read (reads from a RAM copy, writes reach the card) or readwrite (reads and "
                          "writes hit the copy)");
    }
    if (const char* v = get("TARNWICK_SIM_CPU")) {
        bool found = false;
        for (const Choice& c : CPU_CHOICES)
            if (std::string(v) == c.name) { config.cpu = c.mode; found = true; }
        if (!found) return refuse(error, "TARNWICK_SIM_CPU", v, "real, protected or v86");
    }
    if (const char* v = get("TARNWICK_SIM_VIDEO_MODE")) {
        const std::string s(v);
        if (s != "3" && s != "7") return refuse(error, "TARNWICK_SIM_VIDEO_MODE", v, "3 (colour) or 7 (monochrome)");
        config.video_mode = uint8_t(s == "7" ? 7 : 3);
    }
    if (const char* v = get("TARNWICK_SIM_FAR_HEAP")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long bytes = std::strtoull(v, &end, 10);
        // strtoull would skip leading blanks and take a sign: a count is digits only.
        if (!(*v >= '0' && *v <= '9') || errno != 0 || end == v || *end != '\0' || bytes > CONVENTIONAL_MEMORY_BYTES)
            return refuse(error, "TARNWICK_SIM_FAR_HEAP", v, "a number of bytes from 0 to 655360");
        config.far_heap_bytes = uint32_t(bytes);
    }
    if (const char* v = get("TARNWICK_SIM_PCI")) {
        if (!parse_pci_setting(v, config.pci))
            return refuse(error, "TARNWICK_SIM_PCI", v,
                          "display controllers as VVVV:DDDD or VVVV:DDDD/SSSS:SSSS (vendor and device IDs, then "
                          "subsystem vendor and ID, four hexadecimal digits each), separated by commas, at most " +
                              std::to_string(PCI_MAX_ADAPTERS));
    }
    // An empty key script is one: headless, with no keys to type.
    if (const char* v = lookup("TARNWICK_SIM_KEYS", context)) config.keys = std::string(v);
    const struct {
        const char* variable;
        std::string Config::*path;
        const char* accepted;
    } files[] = {
        {"TARNWICK_SIM_CARD", &Config::card_path, "a card file (unset: the default card)"},
        {"TARNWICK_SIM_SCREENS", &Config::screens_path, "a file for the screens (unset: none)"},
        {"TARNWICK_SIM_TRACE", &Config::trace_path, "a file for the trace (unset: none)"},
        {"TARNWICK_SIM_PRINTER", &Config::printer_path, "a file for the printer's output (unset: no printer)"},
    };
    for (const auto& f : files)
        if (const char* v = get(f.variable)) {
            if (*v == '\0') return refuse(error, f.variable, v, f.accepted);
            config.*f.path = v;
        }
    return true;
}

bool read_config_from_environment(Config& config, ConfigError& error) {
    return read_config([](const char* name, void*) -> const char* { return std::getenv(name); }, nullptr, config,
                       error);
}

}  // namespace sim
