// Printer ports through INT 17h, INT 11h, INT 05h and the BIOS data area at 0040:0008
// (port table) and 0040:0078 (time-outs).
#include "textwin/util/printer_port.h"

#include "pc/pc.h"
#include "textwin/bios_services.h"

namespace {

constexpr uint8_t INT_PRINT_SCREEN = 0x05;
constexpr uint8_t INT_EQUIPMENT = 0x11;
constexpr uint8_t PRINTER_STATUS_NOT_BUSY = 0x80;

constexpr unsigned EQUIPMENT_PRINTERS_SHIFT = 14;

constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint16_t BDA_LPT_PORTS = 0x0008;
constexpr uint16_t BDA_LPT_TIMEOUTS = 0x0078;
constexpr int16_t LPT_FIRST = 1;
constexpr int16_t LPT_LAST = 3;

pc::FarPtr port_table_entry(int16_t port) {
    return pc::far_ptr(BDA_SEGMENT, static_cast<uint16_t>(BDA_LPT_PORTS + 2 * (port - LPT_FIRST)));
}

// The BIOS itself returns at once for a port whose table entry is 0: waiting on one
// would never end.
bool port_present(int16_t port) {
    return port >= LPT_FIRST && port <= LPT_LAST && pc::peek16(port_table_entry(port)) != 0;
}

// Ports are numbered from 1 here, from 0 in the BIOS's table.
uint8_t numbered_port_service(uint8_t service, uint8_t character, int16_t port) {
    return printer_service(service, character, static_cast<uint16_t>(port - LPT_FIRST));
}

int16_t put_when_ready(char ch, int16_t port) {
    while (lpt_ready(port) == 0) {
    }
    const uint8_t status = numbered_port_service(PRINTER_PUT, static_cast<uint8_t>(ch), port);
    return static_cast<int16_t>(pc::Regs::pair(status, 0) & LPT_REFUSED);
}

}  // namespace

int16_t printer_count() {
    pc::Regs regs;
    pc::intcall(INT_EQUIPMENT, regs, regs);
    return static_cast<int16_t>(regs.ax >> EQUIPMENT_PRINTERS_SHIFT);
}

int16_t lpt_ready(int16_t port) {
    return static_cast<int16_t>(numbered_port_service(PRINTER_STATUS, 0, port) & PRINTER_STATUS_NOT_BUSY);
}

int16_t lpt_putc_port(int16_t ch, int16_t port) {
    if (!port_present(port)) return -1;
    return put_when_ready(static_cast<char>(ch), port);
}

int16_t lpt_puts_port(const char* text, int16_t port) {
    if (text == nullptr || !port_present(port)) return -1;
    for (; *text != '\0'; ++text)
        if (const int16_t refused = put_when_ready(*text, port)) return refused;
    return 0;
}

int16_t lpt_swap(int16_t n) {
    if (n < LPT_FIRST || n > LPT_LAST) return 1;
    const pc::FarPtr first = port_table_entry(LPT_FIRST), other = port_table_entry(n);
    const uint16_t first_port = pc::peek16(first);
    pc::poke16(first, pc::peek16(other));
    pc::poke16(other, first_port);
    return 0;
}

void lpt_set_timeout(uint8_t value) { pc::poke8(pc::far_ptr(BDA_SEGMENT, BDA_LPT_TIMEOUTS), value); }

void print_screen() {
    pc::Regs regs;
    pc::intcall(INT_PRINT_SCREEN, regs, regs);
}
