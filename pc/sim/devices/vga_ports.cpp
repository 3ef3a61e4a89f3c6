// The VGA register file and its raster timing.
#include "pc/sim/devices/vga_ports.h"

namespace sim {

namespace {

// The 70 Hz text modes: a 28.322 MHz dot clock, 900 dots a line (720 shown) and 449 lines
// a frame (400 shown); vertical retrace starts on line 412 and lasts 2 lines.
constexpr uint64_t VGA_LINE_NS = 31'778;
// 720 shown dots at 28.322 MHz take 25,422 ns; the other 180 dots of the 900 are the 6,356 ns of
// horizontal blanking that end each line.
constexpr uint64_t VGA_LINE_ACTIVE_NS = 25'422;
constexpr uint64_t VGA_FRAME_LINES = 449;
constexpr uint64_t VGA_ACTIVE_LINES = 400;
constexpr uint64_t VGA_RETRACE_FIRST_LINE = 412;
constexpr uint64_t VGA_RETRACE_LINES = 2;

constexpr uint8_t VGA_DAC_COMPONENT_MASK = 0x3F;  // 6 bits per colour component
constexpr uint8_t VGA_DAC_STATE_READING = 0x03;
constexpr uint8_t VGA_ATTRIBUTE_INDEX_MASK = 0x1F;
constexpr uint8_t VGA_MISC_POWER_ON_COLOUR = 0x67;
constexpr uint8_t VGA_MISC_POWER_ON_MONO = 0x66;
constexpr uint8_t FLOATING_BUS = 0xFF;

// The index latches keep whatever byte was written, so the bound is checked here: CRT controller
// index 19h, one past its 25 registers, reads FFh.
template <class Registers>
uint8_t read_indexed(const Registers& registers, uint8_t index) {
    return index < registers.size() ? registers[index] : FLOATING_BUS;
}

template <class Registers>
void write_indexed(Registers& registers, uint8_t index, uint8_t value) {
    if (index < registers.size()) registers[index] = value;
}

}  // namespace

// The two values differ in bit 0 alone, which decides whether the CRT controller and input status
// 1 answer at 3Dx or 3Bx.
VgaPorts::VgaPorts(bool colour) : misc_output_(colour ? VGA_MISC_POWER_ON_COLOUR : VGA_MISC_POWER_ON_MONO) {}

// Location 0850h with start address 0800h gives cell 50h, the 81st cell shown. A cursor before the
// start address wraps to a large number: 07FFh gives FFFFh.
uint16_t VgaPorts::cursor_cell() const {
    const uint16_t location = uint16_t(crtc_[VGA_CRTC_CURSOR_HIGH] << 8 | crtc_[VGA_CRTC_CURSOR_LOW]);
    const uint16_t start = uint16_t(crtc_[VGA_CRTC_START_HIGH] << 8 | crtc_[VGA_CRTC_START_LOW]);
    return uint16_t(location - start);
}

uint16_t VgaPorts::cursor_shape() const {
    return uint16_t(crtc_[VGA_CRTC_CURSOR_START] << 8 | crtc_[VGA_CRTC_CURSOR_END]);
}

uint8_t VgaPorts::input_status_1(uint64_t now_ns) const {
    const uint64_t frame_ns = VGA_LINE_NS * VGA_FRAME_LINES;
    const uint64_t in_frame = now_ns % frame_ns;
    const uint64_t line = in_frame / VGA_LINE_NS;
    const bool blank = line >= VGA_ACTIVE_LINES || in_frame % VGA_LINE_NS >= VGA_LINE_ACTIVE_NS;
    const bool retrace = line >= VGA_RETRACE_FIRST_LINE && line < VGA_RETRACE_FIRST_LINE + VGA_RETRACE_LINES;
    return uint8_t((blank ? VGA_STATUS_DISPLAY_DISABLED : 0) | (retrace ? VGA_STATUS_VERTICAL_RETRACE : 0));
}

// Not const, because two reads have side effects: input status 1 resets the flip-flop and the DAC
// data port advances its position.
uint8_t VgaPorts::read(uint16_t port, uint64_t now_ns) {
    // These addresses move with miscellaneous output bit 0, so they are compared before the switch
    // and cannot be case labels. The set not selected falls to the default and floats.
    if (port == input_status_port()) {
        // Reading input status 1 puts the attribute controller's flip-flop back to index.
        attribute_flip_flop_ = false;
        return input_status_1(now_ns);
    }
    if (port == crtc_index_port()) return crtc_index_;
    if (port == crtc_index_port() + 1) return read_indexed(crtc_, crtc_index_);
    switch (port) {
    case VGA_ATTRIBUTE_INDEX_DATA: return attribute_index_;
    // The latch also holds the palette source bit, so only the low five bits select a register:
    // 31h reaches register 11h.
    case VGA_ATTRIBUTE_READ: return read_indexed(attribute_, uint8_t(attribute_index_ & VGA_ATTRIBUTE_INDEX_MASK));
    case VGA_MISC_OUTPUT_WRITE: return 0x00;  // input status 0: no interrupt, switch sense low
    case VGA_SUBSYSTEM_ENABLE: return subsystem_enable_;
    case VGA_SEQUENCER_INDEX: return sequencer_index_;
    case VGA_SEQUENCER_DATA: return read_indexed(sequencer_, sequencer_index_);
    case VGA_DAC_MASK: return dac_mask_;
    case VGA_DAC_READ_INDEX: return dac_reading_ ? VGA_DAC_STATE_READING : 0x00;
    case VGA_DAC_WRITE_INDEX: return dac_write_index_;
    case VGA_DAC_DATA: {
        // After read index 5, three reads return entry 5's components and the fourth starts entry
        // 6. The 8-bit index wraps from 255 to 0, which keeps it inside the 256 entries.
        const uint8_t value = dac_[dac_read_index_][dac_component_];
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            ++dac_read_index_;
        }
        return value;
    }
    case VGA_FEATURE_CONTROL_READ: return feature_control_;
    case VGA_MISC_OUTPUT_READ: return misc_output_;
    case VGA_GRAPHICS_INDEX: return graphics_index_;
    case VGA_GRAPHICS_DATA: return read_indexed(graphics_, graphics_index_);
    default: return FLOATING_BUS;
    }
}

void VgaPorts::write(uint16_t port, uint8_t value) {
    if (port == input_status_port()) {
        feature_control_ = value;
        return;
    }
    if (port == crtc_index_port()) {
        crtc_index_ = value;
        return;
    }
    if (port == crtc_index_port() + 1) {
        write_indexed(crtc_, crtc_index_, value);
        return;
    }
    switch (port) {
    case VGA_ATTRIBUTE_INDEX_DATA:
        // The first write is an index and the second its data, so a caller unsure of the phase
        // reads input status 1 first.
        if (attribute_flip_flop_) write_indexed(attribute_, uint8_t(attribute_index_ & VGA_ATTRIBUTE_INDEX_MASK), value);
        else attribute_index_ = value;
        attribute_flip_flop_ = !attribute_flip_flop_;
        break;
    // Changing bit 0 moves the CRT controller and input status ports from the very next access.
    case VGA_MISC_OUTPUT_WRITE: misc_output_ = value; break;
    case VGA_SUBSYSTEM_ENABLE: subsystem_enable_ = value; break;
    case VGA_SEQUENCER_INDEX: sequencer_index_ = value; break;
    case VGA_SEQUENCER_DATA: write_indexed(sequencer_, sequencer_index_, value); break;
    case VGA_DAC_MASK: dac_mask_ = value; break;
    case VGA_DAC_READ_INDEX:
        dac_read_index_ = value;
        // One component counter serves reads and writes, so setting either index starts a new
        // triple.
        dac_component_ = 0;
        dac_reading_ = true;
        break;
    case VGA_DAC_WRITE_INDEX:
        dac_write_index_ = value;
        dac_component_ = 0;
        dac_reading_ = false;
        break;
    case VGA_DAC_DATA:
        dac_[dac_write_index_][dac_component_] = uint8_t(value & VGA_DAC_COMPONENT_MASK);
        if (++dac_component_ == 3) {
            dac_component_ = 0;
            ++dac_write_index_;
        }
        break;
    case VGA_GRAPHICS_INDEX: graphics_index_ = value; break;
    case VGA_GRAPHICS_DATA: write_indexed(graphics_, graphics_index_, value); break;
    default: break;
    }
}

}  // namespace sim
