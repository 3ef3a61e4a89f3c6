// Video BIOS restart and the processor-mode test.
#include "machine/cpu.h"

#include "pc/pc.h"

void video_bios_restart() { pc::far_call(VIDEO_BIOS_SEGMENT, VIDEO_BIOS_INIT_OFFSET, VIDEO_BIOS_SEGMENT); }

int16_t is_real_mode() { return (pc::smsw() & pc::MSW_PROTECTION_ENABLE) ? 0 : 1; }
