// Power-on: the vectors and entry points of the BIOS, the data area as the POST leaves it,
// the timer channels, the video mode, the printer, DOS, and the card's BIOS shadowed or run
// from the chip.
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/shadow.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/dos/dos.h"

namespace sim {

namespace {

// Entry points of the PC BIOS's services, where the IBM BIOS keeps them; every other
// vector points at its dummy IRET.
struct BiosEntry {
    uint8_t vector;
    uint16_t offset;
};
constexpr BiosEntry BIOS_ENTRIES[] = {
    {0x05, 0xFF54}, {0x08, 0xFEA5}, {0x09, 0xE987}, {0x10, 0xF065}, {0x11, 0xF84D},
    {0x12, 0xF841}, {0x16, 0xE82E}, {0x17, 0xEFD2}, {0x1A, 0xFE6E},
};
constexpr uint16_t BIOS_DUMMY_IRET = 0xFF53;
constexpr uint8_t X86_IRET = 0xCF;
constexpr uint32_t BIOS_MODEL_BYTE = 0xFFFFE;
constexpr uint8_t MODEL_AT = 0xFC;

// What the BIOS's POST leaves for a colour or a monochrome adapter.
constexpr uint16_t EQUIPMENT_VIDEO_COLOUR_80 = 0x0020;
constexpr uint16_t EQUIPMENT_VIDEO_MONO_80 = 0x0030;
constexpr uint16_t EQUIPMENT_FLOPPY = 0x0001;
constexpr uint16_t EQUIPMENT_ONE_PRINTER = 0x4000;  // bits 15-14: number of printer ports
constexpr uint8_t LPT_TIMEOUT_DEFAULT = 20;
constexpr uint16_t KBD_BUFFER_FIRST = 0x1E;
constexpr uint16_t KBD_BUFFER_LIMIT = 0x3E;

}  // namespace

Machine::Machine(const Config& config, std::unique_ptr<RomWindowDevice> rom)
    : config_(config), pci_(config.pci), memory_(MEMORY_BYTES, 0), rom_(std::move(rom)),
      vga_(config.video_mode != 7) {
    for (int v = 0; v < 256; ++v) store<uint32_t>(IVT_BASE + v * 4, (uint32_t(BIOS_ROM_SEGMENT) << 16) | BIOS_DUMMY_IRET);
    for (const BiosEntry& e : BIOS_ENTRIES) {
        store<uint32_t>(IVT_BASE + e.vector * 4, (uint32_t(BIOS_ROM_SEGMENT) << 16) | e.offset);
        memory_[(uint32_t(BIOS_ROM_SEGMENT) << 4) + e.offset] = X86_IRET;
    }
    memory_[(uint32_t(BIOS_ROM_SEGMENT) << 4) + BIOS_DUMMY_IRET] = X86_IRET;
    memory_[BIOS_MODEL_BYTE] = MODEL_AT;

    const bool mono = config.video_mode == 7;
    store<uint16_t>(BDA_ADDR(equipment),
                    EQUIPMENT_FLOPPY | (mono ? EQUIPMENT_VIDEO_MONO_80 : EQUIPMENT_VIDEO_COLOUR_80));
    store<uint16_t>(BDA_ADDR(memory_kb), CONVENTIONAL_END / 1024);
    store<uint16_t>(BDA_ADDR(kbd_head), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_tail), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_buffer_start), KBD_BUFFER_FIRST);
    store<uint16_t>(BDA_ADDR(kbd_buffer_end), KBD_BUFFER_LIMIT);
    for (int i = 0; i < 4; ++i) memory_[BDA_ADDR(lpt_timeout) + i] = LPT_TIMEOUT_DEFAULT;

    // The BIOS sets channel 0 to a square wave of 65,536 counts (18.2 Hz) and channel 1
    // to the 15 us DRAM refresh rate.
    pit_.write_control(0x36, 0);
    pit_.write_counter(0, 0x00, 0);
    pit_.write_counter(0, 0x00, 0);
    pit_.write_control(0x54, 0);
    pit_.write_counter(1, 18, 0);
    reschedule_irq0();

    set_video_mode(config.video_mode);
    if (!config.trace_path.empty()) trace_.open(config.trace_path);
    printer_ = std::make_unique<Printer>(config.printer_path);
    if (printer_->present()) {
        store<uint16_t>(BDA_ADDR(lpt_port), LPT1_DATA_PORT);
        store<uint16_t>(BDA_ADDR(equipment), load<uint16_t>(BDA_ADDR(equipment)) | EQUIPMENT_ONE_PRINTER);
    }
    dos_ = std::make_unique<Dos>(*this);
    // The POST copies the card's BIOS into RAM before anything runs.
    if (rom_ && config.shadow != ShadowMode::Off)
        rom_ = std::make_unique<ShadowedWindow>(std::move(rom_), config.shadow, *this);
    card_bios_.power_on(*this, config.shadow == ShadowMode::Off);
}

Machine::~Machine() = default;

}  // namespace sim
