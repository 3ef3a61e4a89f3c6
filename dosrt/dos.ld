/* The memory model of the DOS build: one place for it.

   Small model. Code in one segment, CS; data, heap and stack in another, DS = SS = ES.
   Every symbol's address is its offset in its own segment: code from CS:0000 (the
   start-up first), data from DS:0000. g++ -m16 makes 32-bit near pointers whose high half
   is 0, so a pointer is an offset and both segments hold at most 64 KB.

     load segment (PSP + 10h)
     CS:0000  .text                            code
     DS:0000  16 zero bytes                    no object sits at the null pointer
              .rodata .init_array .data        in the file
              .bss                             cleared by the start-up
              stack (DOSRT_STACK_BYTES)        SS:SP starts at its top
              near heap                        to the end of the block DOS gave, at most
                                               to DS:FFFF

   The data segment follows the code at the next paragraph, and the header's SS names it,
   so the start-up takes DS and ES from SS: the image needs no segment relocations. The
   header's minimum allocation covers the stack and DOSRT_HEAP_MIN_BYTES of heap, its
   maximum a whole 64 KB data segment; DOS memory past that stays free for DOS memory
   blocks (INT 21h 48h), which are the far heap. tools/mzlink writes the header from this
   file's symbols and the ELF file's load addresses. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

DOSRT_STACK_BYTES = 8192;
DOSRT_HEAP_MIN_BYTES = 4096;
DOSRT_NULL_GUARD_BYTES = 16;

SECTIONS
{
    .text 0 : AT(0) {
        KEEP(*(.text.dosrt_entry))
        *(.text .text.*)
    }
    __dos_code_end = .;

    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16)) {
        . += DOSRT_NULL_GUARD_BYTES;
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        *(.data .data.*)
        . = ALIGN(4);
    }
    __dos_data_lma = LOADADDR(.data);

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }

    .stack (NOLOAD) : {
        . += DOSRT_STACK_BYTES;
        __dos_stack_top = .;
    }

    __heap_start = .;
    __dos_heap_min_end = . + DOSRT_HEAP_MIN_BYTES;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}
