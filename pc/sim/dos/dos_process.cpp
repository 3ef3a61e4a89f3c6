// DOS's process and vectors: the interrupt vectors, the version from the process prefix,
// the current process and the kernel's own structures a program may ask for (INT 21h 25h,
// 30h, 34h, 35h, 52h, 62h).
#include "pc/sim/dos/dos_kernel.h"

namespace sim {

void Dos::Impl::set_vector(pc::Regs& r) {
    store_far(IVT_BASE + r.al() * 4u, pc::FarPtr{r.ds, r.dx});
    succeed(r);
}

void Dos::Impl::get_version(pc::Regs& r) {
    const uint16_t version = load16(psp_address(PSP_VERSION));
    const uint8_t bh = r.al() == VERSION_ASK_FLAGS ? 0x00 : DOS_OEM_MICROSOFT;  // flags: not in ROM or HMA
    r.ax = version;
    r.bx = pc::Regs::pair(bh, 0);
    r.cx = 0;
    succeed(r);
}

void Dos::Impl::indos_flag_address(pc::Regs& r) {
    r.es = DOS_DATA_SEGMENT;
    r.bx = DOS_SDA + SDA_INDOS;
    succeed(r);
}

void Dos::Impl::get_vector(pc::Regs& r) {
    const pc::FarPtr v = load_far(IVT_BASE + r.al() * 4u);
    r.es = v.seg;
    r.bx = v.off;
    succeed(r);
}

void Dos::Impl::list_of_lists(pc::Regs& r) {
    r.es = DOS_DATA_SEGMENT;
    r.bx = DOS_LIST_OF_LISTS;
    succeed(r);
}

void Dos::Impl::current_psp(pc::Regs& r) {
    r.bx = load16(dos_address(DOS_SDA + SDA_CURRENT_PSP));
    succeed(r);
}

}  // namespace sim
