// INT 11h and INT 12h: the equipment list and the memory size, as the POST left them in the
// data area.
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"

namespace sim {

void equipment_service(Machine& m, pc::Regs& regs) { regs.ax = m.load<uint16_t>(BDA_ADDR(equipment)); }

void memory_size_service(Machine& m, pc::Regs& regs) { regs.ax = m.load<uint16_t>(BDA_ADDR(memory_kb)); }

}  // namespace sim
