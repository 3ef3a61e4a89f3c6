// Keys: BIOS keyboard services, the type-ahead buffer and key-code translation.
#include "textwin/bios_keyboard.h"

#include "pc/pc.h"

namespace {

constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint8_t KEYBOARD_READ = 0x00;
constexpr uint8_t KEYBOARD_STATUS = 0x01;
constexpr uint8_t KEYBOARD_SHIFT_FLAGS = 0x02;

// The type-ahead buffer's pointers in the BIOS data area: offsets within its segment, as
// the keyboard interrupt keeps them. Head == tail means empty; one slot always stays free.
constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint16_t BDA_KBD_HEAD = 0x1A;
constexpr uint16_t BDA_KBD_TAIL = 0x1C;
constexpr uint16_t BDA_KBD_BUFFER_START = 0x80;
constexpr uint16_t BDA_KBD_BUFFER_END = 0x82;

uint16_t bda_word(uint16_t offset) { return pc::peek16(pc::far_ptr(BDA_SEGMENT, offset)); }
void set_bda_word(uint16_t offset, uint16_t value) {
    pc::poke16(pc::far_ptr(BDA_SEGMENT, offset), value);
}

// An ASCII key is its byte alone; an extended key (ASCII 0) keeps its scan code.
uint16_t key_code(uint16_t key_word) {
    const uint8_t ascii = pc::Regs::lo(key_word);
    return ascii != 0 ? ascii : key_word;
}

uint16_t keyboard_service(uint8_t service) {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(service, 0);
    pc::intcall(INT_KEYBOARD, regs, regs);
    return regs.ax;
}

bool key_waiting() {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(KEYBOARD_STATUS, 0);
    // The status service clears ZF when a key waits; preset, a BIOS that ignores the call
    // reads as an empty buffer rather than as a key to read.
    regs.flags |= pc::FLAG_ZF;
    pc::intcall(INT_KEYBOARD, regs, regs);
    return !regs.zero();
}

}  // namespace

uint16_t get_key() {
    wait_key();
    return read_key();
}

uint16_t poll_key() { return key_waiting() ? read_key() : 0; }

uint16_t read_key() { return key_code(keyboard_service(KEYBOARD_READ)); }

void wait_key() {
    while (!key_waiting()) {
    }
}

uint16_t peek_key() {
    wait_key();
    // The status service can report a key the interrupt has not yet stored in the ring.
    uint16_t head;
    while ((head = bda_word(BDA_KBD_HEAD)) == bda_word(BDA_KBD_TAIL)) {
    }
    return key_code(bda_word(head));
}

uint16_t shift_state() { return pc::Regs::lo(keyboard_service(KEYBOARD_SHIFT_FLAGS)); }

void stuff_key(uint16_t key_word) {
    // The keyboard interrupt moves the tail too: no key may arrive between reading it and
    // storing the new one.
    const bool interrupts_were_on = pc::interrupts_enabled();
    pc::cli();
    const uint16_t tail = bda_word(BDA_KBD_TAIL);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next == bda_word(BDA_KBD_BUFFER_END)) next = bda_word(BDA_KBD_BUFFER_START);
    if (next != bda_word(BDA_KBD_HEAD)) {
        set_bda_word(tail, key_word);
        set_bda_word(BDA_KBD_TAIL, next);
    }
    if (interrupts_were_on) pc::sti();
}

void copy_tail_key() { set_bda_word(bda_word(BDA_KBD_HEAD), bda_word(bda_word(BDA_KBD_TAIL))); }
