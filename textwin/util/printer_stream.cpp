// The standard printer stream, written through INT 21h 40h on handle 4.
#include "textwin/util/printer_stream.h"

#include <stdio.h>

#include "textwin/dos_call.h"

namespace {

// DOS takes the bytes at DS:DX, in far memory: they go through one block, this many at a
// time.
constexpr size_t PRINTER_STREAM_CHUNK_BYTES = 512;

}  // namespace

int16_t printer_stream_write(const char* text, size_t length) {
    // A write of no bytes would ask DOS to truncate: there is nothing to send.
    if (length == 0) return 0;
    const size_t block_bytes = length < PRINTER_STREAM_CHUNK_BYTES ? length : PRINTER_STREAM_CHUNK_BYTES;
    const pc::FarPtr block = pc::far_alloc(block_bytes);
    if (pc::is_null(block)) return EOF;
    int16_t result = 0;
    while (length > 0 && result == 0) {
        const uint16_t part = static_cast<uint16_t>(length < block_bytes ? length : block_bytes);
        pc::far_write(block, text, part);
        pc::Regs regs;
        regs.bx = PRINTER_STREAM_HANDLE;
        regs.cx = part;
        regs.ds = block.seg;
        regs.dx = block.off;
        regs = dos_call(DOS_WRITE, regs);
        if (regs.carry() || regs.ax != part) result = EOF;
        text += part;
        length -= part;
    }
    pc::far_free(block);
    return result;
}
