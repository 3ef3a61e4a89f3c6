// The VGA's I/O registers as a video BIOS's initialisation programs them: sequencer, CRT
// controller, graphics controller, attribute controller (with its index/data flip-flop),
// DAC, miscellaneous output and the input status registers, whose retrace bits follow the
// 70 Hz text-mode raster in virtual time.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

constexpr uint16_t VGA_CRTC_INDEX_MONO = 0x3B4;
constexpr uint16_t VGA_CRTC_DATA_MONO = 0x3B5;
constexpr uint16_t VGA_INPUT_STATUS_1_MONO = 0x3BA;    // read; writes go to feature control
constexpr uint16_t VGA_ATTRIBUTE_INDEX_DATA = 0x3C0;  // written alternately, as the flip-flop says
constexpr uint16_t VGA_ATTRIBUTE_READ = 0x3C1;
constexpr uint16_t VGA_MISC_OUTPUT_WRITE = 0x3C2;     // read: input status 0
constexpr uint16_t VGA_SUBSYSTEM_ENABLE = 0x3C3;
constexpr uint16_t VGA_SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t VGA_SEQUENCER_DATA = 0x3C5;
constexpr uint16_t VGA_DAC_MASK = 0x3C6;
constexpr uint16_t VGA_DAC_READ_INDEX = 0x3C7;        // read: DAC state
constexpr uint16_t VGA_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t VGA_DAC_DATA = 0x3C9;
constexpr uint16_t VGA_FEATURE_CONTROL_READ = 0x3CA;
constexpr uint16_t VGA_MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t VGA_GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t VGA_GRAPHICS_DATA = 0x3CF;
constexpr uint16_t VGA_CRTC_INDEX_COLOUR = 0x3D4;
constexpr uint16_t VGA_CRTC_DATA_COLOUR = 0x3D5;
constexpr uint16_t VGA_INPUT_STATUS_1_COLOUR = 0x3DA;

constexpr uint8_t VGA_MISC_COLOUR_ADDRESSES = 0x01;  // misc output bit 0: CRTC at 3Dx, else 3Bx
constexpr uint8_t VGA_STATUS_DISPLAY_DISABLED = 0x01;  // input status 1: horizontal or vertical blank
constexpr uint8_t VGA_STATUS_VERTICAL_RETRACE = 0x08;
constexpr uint8_t VGA_ATTRIBUTE_PALETTE_SOURCE = 0x20;  // attribute index bit 5: display on

// CRT controller registers that place and shape the text cursor and choose the page shown.
constexpr uint8_t VGA_CRTC_CURSOR_START = 0x0A;  // bits 0-4 first line, bit 5 cursor off
constexpr uint8_t VGA_CRTC_CURSOR_END = 0x0B;    // bits 0-4 last line, bits 5-6 skew
constexpr uint8_t VGA_CRTC_START_HIGH = 0x0C;    // start address, in character cells
constexpr uint8_t VGA_CRTC_START_LOW = 0x0D;
constexpr uint8_t VGA_CRTC_CURSOR_HIGH = 0x0E;   // cursor location, in character cells
constexpr uint8_t VGA_CRTC_CURSOR_LOW = 0x0F;

constexpr int VGA_SEQUENCER_REGISTERS = 5;
constexpr int VGA_CRTC_REGISTERS = 25;
constexpr int VGA_GRAPHICS_REGISTERS = 9;
constexpr int VGA_ATTRIBUTE_REGISTERS = 21;
constexpr int VGA_DAC_ENTRIES = 256;

class VgaPorts {
public:
    // The power-on state of a colour (3Dx) or monochrome (3Bx) adapter's addressing.
    explicit VgaPorts(bool colour);

    // Reads and writes at virtual time `now_ns` (the raster position comes from it). A port
    // the current addressing does not decode floats: reads give 0xFF, writes go nowhere.
    uint8_t read(uint16_t port, uint64_t now_ns);
    void write(uint16_t port, uint8_t value);

    uint8_t sequencer(int index) const { return sequencer_[index]; }
    uint8_t crtc(int index) const { return crtc_[index]; }
    // The cursor as the CRT controller shows it: its location's distance from the start
    // address, in character cells (modulo 64 K), and its shape, the start register high and
    // the end register low as the data area keeps a cursor type.
    uint16_t cursor_cell() const;
    uint16_t cursor_shape() const;
    // The address of the CRT controller's index port as the addressing stands (data: +1).
    uint16_t crtc_index_port() const { return colour_addressing() ? VGA_CRTC_INDEX_COLOUR : VGA_CRTC_INDEX_MONO; }
    uint8_t graphics(int index) const { return graphics_[index]; }
    uint8_t attribute(int index) const { return attribute_[index]; }
    uint8_t misc_output() const { return misc_output_; }
    // The next write to 3C0 is data (true) or an index (false).
    bool attribute_expects_data() const { return attribute_flip_flop_; }
    const std::array<uint8_t, 3>& dac(int entry) const { return dac_[entry]; }

private:
    bool colour_addressing() const { return (misc_output_ & VGA_MISC_COLOUR_ADDRESSES) != 0; }
    uint16_t input_status_port() const {
        return colour_addressing() ? VGA_INPUT_STATUS_1_COLOUR : VGA_INPUT_STATUS_1_MONO;
    }
    uint8_t input_status_1(uint64_t now_ns) const;

    std::array<uint8_t, VGA_SEQUENCER_REGISTERS> sequencer_{};
    std::array<uint8_t, VGA_CRTC_REGISTERS> crtc_{};
    std::array<uint8_t, VGA_GRAPHICS_REGISTERS> graphics_{};
    std::array<uint8_t, VGA_ATTRIBUTE_REGISTERS> attribute_{};
    std::array<std::array<uint8_t, 3>, VGA_DAC_ENTRIES> dac_{};
    uint8_t sequencer_index_ = 0, crtc_index_ = 0, graphics_index_ = 0, attribute_index_ = 0;
    bool attribute_flip_flop_ = false;
    uint8_t misc_output_;
    uint8_t feature_control_ = 0;
    uint8_t subsystem_enable_ = 1;
    uint8_t dac_mask_ = 0xFF;
    uint8_t dac_write_index_ = 0, dac_read_index_ = 0, dac_component_ = 0;
    bool dac_reading_ = false;
};

}  // namespace sim
