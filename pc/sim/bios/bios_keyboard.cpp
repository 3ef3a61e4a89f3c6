// INT 16h, the keyboard BIOS over the type-ahead ring buffer of the BIOS data area. Keys
// come from the front end when the program asks for one and the buffer is empty.
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/run_end.h"

namespace sim {

namespace {

uint16_t take_key(Machine& m) {
    const uint16_t head = m.load<uint16_t>(BDA_ADDR(kbd_head));
    const uint16_t key = m.load<uint16_t>(BDA_BASE + head);
    uint16_t next = uint16_t(head + 2);
    if (next >= m.load<uint16_t>(BDA_ADDR(kbd_buffer_end))) next = m.load<uint16_t>(BDA_ADDR(kbd_buffer_start));
    m.store<uint16_t>(BDA_ADDR(kbd_head), next);
    return key;
}

void set_zero_flag(pc::Regs& r, bool zero) {
    r.flags = uint16_t(zero ? (r.flags | pc::FLAG_ZF) : (r.flags & ~pc::FLAG_ZF));
}

// One handler per function, from AH; 10h-12h, the enhanced keyboard's, answer as 00h-02h.
using KeyboardFunction = void (*)(Machine& m, pc::Regs& r);

// Read: the BIOS waits until a key comes.
void read_key(Machine& m, pc::Regs& r) {
    if (m.key_buffer_empty()) m.key_wanted(true);
    if (m.key_buffer_empty())
        end_run_unnumbered(SIM_EXIT_KEYS_USED_UP, "the program waits for a key and nothing can type one");
    r.ax = take_key(m);
}

// Status: ZF set when no key waits; else AX is the key, left in the buffer.
void key_status(Machine& m, pc::Regs& r) {
    if (m.key_buffer_empty()) m.key_wanted(m.empty_key_poll_is_wait());
    set_zero_flag(r, m.key_buffer_empty());
    if (!m.key_buffer_empty()) r.ax = m.load<uint16_t>(BDA_BASE + m.load<uint16_t>(BDA_ADDR(kbd_head)));
}

void shift_flags(Machine& m, pc::Regs& r) { r.ax = pc::Regs::pair(r.ah(), m.load<uint8_t>(BDA_ADDR(kbd_flags0))); }

// Store a key word (CH scan, CL ASCII); AL = 1 when the buffer is full.
void store_key(Machine& m, pc::Regs& r) { r.ax = pc::Regs::pair(r.ah(), m.type_key(r.cx) ? 0 : 1); }

struct KeyboardCall {
    uint8_t function;
    KeyboardFunction handler;
};
constexpr KeyboardCall KEYBOARD_CALLS[] = {
    {0x00, &read_key}, {0x01, &key_status}, {0x02, &shift_flags}, {0x05, &store_key},
    {0x10, &read_key}, {0x11, &key_status}, {0x12, &shift_flags},
};

}  // namespace

void keyboard_bios_service(Machine& m, pc::Regs& r) {
    for (const KeyboardCall& c : KEYBOARD_CALLS)
        if (c.function == r.ah()) return c.handler(m, r);
    m.trace().event(m.now_ns(), "int 16h ax=%04X: function not provided", r.ax);
}

}  // namespace sim
