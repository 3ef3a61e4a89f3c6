// TWSIM.EXE's video BIOS guard (bios_guard.h). On a PC whose card has its flash chip
// unshadowed at C000, INT 10h runs the card's own code, and so does every character DOS
// writes to the console: its console driver ends in INT 29h and INT 10h. TWSIM's card is
// emulated, so the PC's own BIOS would answer such a call harmlessly; the guard ends the
// run instead (125) when one comes while the emulated card's BIOS is not whole, naming it.
//
// Hooked: INT 10h (every function), INT 29h, and INT 21h for the console output DOS's
// functions make themselves: 02h, 06h with DL other than FFh, 09h, and 40h on handles 1
// and 2 whatever they name (a program cannot count on its output being redirected).
// INT 21h is hooked too because DOSBox's console driver calls its video code directly,
// never through the INT 29h or INT 10h vectors. Every other call goes on to the handler
// that was there, by a far jump with the stack as it came.
//
// Every termination of the process puts the vectors back, whatever ends it (exit, a
// program ended by its parent's hook through INT 21h 4Ch, Ctrl-Break or a critical error
// abandoned by DOS): DOS leaves through the terminate address in the program segment
// prefix, which TWSIM points at a stub that restores them (and INT 22h, which DOS set from
// that address) before it goes on to the parent. The stub runs after DOS has freed the
// program's memory, before anything else can have been loaded there.
#include "tools/twsim/bios_guard.h"

#include <stdio.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "pc/pc.h"
#include "textwin/bios_services.h"
#include "textwin/dos_call.h"

// The state the stubs read, in the data segment; the private stack (below).
extern "C" {
// Nonzero: the stubs hand the call to twsim_guard_entered (the BIOS not whole, or a call
// held over); zero: every call goes straight on. Cleared by the stub on entry, so a call
// made while the guard decides (its own DOS calls) goes straight on too.
volatile uint8_t twsim_guard_check = 0;
// A call that comes on a stack not the program's (DOS's, an interrupt handler's) is decided
// here; the decision is a few compares and a formatted reason, never a DOS call.
constexpr uint32_t TWSIM_GUARD_STACK_BYTES = 1024;
uint8_t twsim_guard_stack[TWSIM_GUARD_STACK_BYTES] __attribute__((aligned(4)));
uint32_t twsim_guard_entered(uint32_t vector, uint32_t ax, uint32_t bx, uint32_t dx, uint32_t own_stack);

// In the code segment, the only one the stubs know on arrival.
extern uint16_t twsim_guard_data_segment;
extern uint16_t twsim_guard_next[6];            // INT 10h, INT 29h, INT 21h: offset, segment
extern uint16_t twsim_guard_terminate_next[2];  // the terminate address DOS gave
void twsim_guard_int10();
void twsim_guard_int29();
void twsim_guard_int21();
void twsim_guard_terminated();
}
static_assert(TWSIM_GUARD_STACK_BYTES == 1024, "the stub below spells out the stack's size");

// The stubs. The quick one per vector: DS for the check byte, kept as it came, the far jump
// to the next handler with the stack as it came. The decision (twsim_guard_slow, called
// with the vector's index pushed) saves every register and the flags, masks interrupts,
// takes the data segment and, when the caller's stack is not the program's, the private
// stack, clears the direction flag, and calls twsim_guard_entered with the vector, AX, BX,
// DX and whether it runs on the program's stack; it returns only to go on (an ending never
// comes back), with everything as it was.
asm(R"(
    .text
    .code16
    .globl twsim_guard_data_segment, twsim_guard_next, twsim_guard_terminate_next
    .globl twsim_guard_int10, twsim_guard_int29, twsim_guard_int21, twsim_guard_terminated
twsim_guard_data_segment: .word 0
twsim_guard_next: .word 0, 0, 0, 0, 0, 0
twsim_guard_terminate_next: .word 0, 0
twsim_guard_caller_ss: .word 0
twsim_guard_caller_esp: .long 0

twsim_guard_int10:
    pushw %ds
    movw %cs:twsim_guard_data_segment, %ds
    cmpb $0, twsim_guard_check
    popw %ds
    je 1f
    pushw $0
    callw twsim_guard_slow
1:  ljmp *%cs:twsim_guard_next

twsim_guard_int29:
    pushw %ds
    movw %cs:twsim_guard_data_segment, %ds
    cmpb $0, twsim_guard_check
    popw %ds
    je 1f
    pushw $1
    callw twsim_guard_slow
1:  ljmp *%cs:twsim_guard_next+4

twsim_guard_int21:
    pushw %ds
    movw %cs:twsim_guard_data_segment, %ds
    cmpb $0, twsim_guard_check
    popw %ds
    je 1f
    pushw $2
    callw twsim_guard_slow
1:  ljmp *%cs:twsim_guard_next+8

    # Frame from the top: GS FS ES DS (0-7), EDI ESI EBP ESP EBX EDX ECX EAX (8-39), the
    # flags (40), the return (42), the vector's index (44).
twsim_guard_slow:
    pushfw
    cli
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %sp, %bp
    movzwl 44(%bp), %ecx
    movzwl 36(%bp), %eax
    movzwl 24(%bp), %ebx
    movzwl 28(%bp), %edx
    movw %cs:twsim_guard_data_segment, %si
    movw %si, %ds
    movw %si, %es
    movb $0, twsim_guard_check
    movw %ss, %cs:twsim_guard_caller_ss
    movl %esp, %cs:twsim_guard_caller_esp
    movl $1, %edi
    movw %ss, %bp
    cmpw %si, %bp
    je 1f
    xorl %edi, %edi
    movw %si, %ss
    movl $twsim_guard_stack+1024, %esp
1:  movzwl %sp, %esp
    cld
    pushl %edi
    pushl %edx
    pushl %ebx
    pushl %eax
    pushl %ecx
    calll twsim_guard_entered
    movw %cs:twsim_guard_caller_ss, %ss
    movl %cs:twsim_guard_caller_esp, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    popfw
    retw $2

    # DOS's way out of the process, on the parent's stack with its registers: the vectors
    # back (INT 22h to the address DOS gave, which it has just set from the prefix), then on.
twsim_guard_terminated:
    pushfw
    cli
    pushw %ds
    pushw %ax
    xorw %ax, %ax
    movw %ax, %ds
    movw %cs:twsim_guard_next, %ax
    movw %ax, 0x40
    movw %cs:twsim_guard_next+2, %ax
    movw %ax, 0x42
    movw %cs:twsim_guard_next+4, %ax
    movw %ax, 0xA4
    movw %cs:twsim_guard_next+6, %ax
    movw %ax, 0xA6
    movw %cs:twsim_guard_next+8, %ax
    movw %ax, 0x84
    movw %cs:twsim_guard_next+10, %ax
    movw %ax, 0x86
    movw %cs:twsim_guard_terminate_next, %ax
    movw %ax, 0x88
    movw %cs:twsim_guard_terminate_next+2, %ax
    movw %ax, 0x8A
    popw %ax
    popw %ds
    popfw
    ljmp *%cs:twsim_guard_terminate_next
    .code16gcc
)");

namespace {

// The vectors in the order of twsim_guard_next; the stubs push the index.
constexpr uint8_t GUARD_VECTORS[] = {0x10, 0x29, 0x21};
constexpr uint32_t GUARD_INT10 = 0, GUARD_INT29 = 1, GUARD_INT21 = 2;
static_assert(sizeof GUARD_VECTORS == 3 && GUARD_VECTORS[0] * 4 == 0x40 && GUARD_VECTORS[1] * 4 == 0xA4 &&
                  GUARD_VECTORS[2] * 4 == 0x84,
              "the terminate stub above spells out the vectors' addresses");
constexpr uint8_t INT_TERMINATE_ADDRESS = 0x22;
static_assert(INT_TERMINATE_ADDRESS * 4 == 0x88);
constexpr uint16_t PSP_TERMINATE_ADDRESS = 0x0A;  // offset, segment; DOS leaves through it

constexpr uint8_t DOS_CHARACTER_OUT = 0x02;
constexpr uint8_t DOS_DIRECT_CONSOLE = 0x06;
constexpr uint8_t DOS_DIRECT_CONSOLE_INPUT = 0xFF;  // DL: 06h reads instead
constexpr uint8_t DOS_STRING_OUT = 0x09;

constexpr size_t GUARD_CALL_BYTES = 96;
constexpr size_t GUARD_REASON_BYTES = 96;

void (*const GUARD_STUBS[])() = {twsim_guard_int10, twsim_guard_int29, twsim_guard_int21};

bool installed = false;
bool bios_whole = true;
int16_t card_depth = 0;
bool held_over = false;
char held_call[GUARD_CALL_BYTES];
char held_reason[GUARD_REASON_BYTES];

void refresh_check() { twsim_guard_check = installed && (!bios_whole || held_over) ? 1 : 0; }

// The call the card's BIOS would answer, named as the message names it; false for one it
// would not (every INT 21h function but the console output above).
bool name_guarded_call(uint32_t vector, uint16_t ax, uint16_t bx, uint16_t dx, char (&name)[GUARD_CALL_BYTES]) {
    const uint8_t ah = uint8_t(ax >> 8);
    if (vector == GUARD_INT10) {
        snprintf(name, sizeof name, "INT 10h AH=%02Xh", unsigned(ah));
        return true;
    }
    if (vector == GUARD_INT29) {
        snprintf(name, sizeof name, "INT 29h");
        return true;
    }
    const bool output = ah == DOS_CHARACTER_OUT || ah == DOS_STRING_OUT ||
                        (ah == DOS_DIRECT_CONSOLE && uint8_t(dx) != DOS_DIRECT_CONSOLE_INPUT);
    if (output) {
        snprintf(name, sizeof name, "INT 21h AH=%02Xh", unsigned(ah));
        return true;
    }
    if (ah == DOS_WRITE && (bx == dosrt::DOS_HANDLE_STDOUT || bx == dosrt::DOS_HANDLE_STDERR)) {
        snprintf(name, sizeof name, "INT 21h AH=%02Xh (handle %u)", unsigned(ah), unsigned(bx));
        return true;
    }
    return false;
}

[[noreturn]] void end_held_over() { card_end_on_video_bios_call(held_call, held_reason); }

}  // namespace

uint32_t twsim_guard_entered(uint32_t vector, uint32_t ax, uint32_t bx, uint32_t dx, uint32_t own_stack) {
    char call[GUARD_CALL_BYTES];
    const bool guarded = name_guarded_call(vector, uint16_t(ax), uint16_t(bx), uint16_t(dx), call);
    // The run can end only on the program's own stack, outside the card's own work. A call
    // from inside DOS (its console driver, on DOS's stack) or from an interrupt handler is
    // let through, as the PC's own BIOS answers it harmlessly, and the run ends at the next
    // call the program makes to DOS, to the video BIOS or to the card.
    const bool may_end = own_stack != 0 && card_depth == 0;
    if (guarded && !bios_whole) {
        char reason[GUARD_REASON_BYTES];
        card_bios_not_whole_reason(reason, sizeof reason);
        if (may_end) card_end_on_video_bios_call(call, reason);
        if (!held_over) {
            snprintf(held_call, sizeof held_call, "%s (from inside DOS or an interrupt handler)", call);
            strcpy(held_reason, reason);
            held_over = true;
        }
    } else if (held_over && may_end) {
        end_held_over();
    }
    refresh_check();
    return 0;
}

void guard_install() {
    if (installed) return;
    pc::poke16(dosrt::code_far(&twsim_guard_data_segment), dosrt::data_segment());
    for (uint16_t i = 0; i < sizeof GUARD_VECTORS; ++i) {
        const pc::FarPtr next = get_vector(GUARD_VECTORS[i]);
        pc::poke16(dosrt::code_far(&twsim_guard_next[2 * i]), next.off);
        pc::poke16(dosrt::code_far(&twsim_guard_next[2 * i + 1]), next.seg);
    }
    const pc::FarPtr terminate = pc::far_ptr(dos_call(DOS_GET_PSP).bx, PSP_TERMINATE_ADDRESS);
    pc::poke16(dosrt::code_far(&twsim_guard_terminate_next[0]), pc::peek16(terminate));
    pc::poke16(dosrt::code_far(&twsim_guard_terminate_next[1]), pc::peek16(pc::far_add_in_segment(terminate, 2)));
    const pc::FarPtr stub = dosrt::code_far(reinterpret_cast<const void*>(&twsim_guard_terminated));
    pc::poke16(terminate, stub.off);
    pc::poke16(pc::far_add_in_segment(terminate, 2), stub.seg);
    for (uint16_t i = 0; i < sizeof GUARD_VECTORS; ++i)
        set_vector(GUARD_VECTORS[i], dosrt::code_far(reinterpret_cast<const void*>(GUARD_STUBS[i])));
    installed = true;
    refresh_check();
}

void guard_release() {
    if (!installed) return;
    installed = false;
    refresh_check();
    for (uint16_t i = 0; i < sizeof GUARD_VECTORS; ++i)
        set_vector(GUARD_VECTORS[i], pc::far_ptr(pc::peek16(dosrt::code_far(&twsim_guard_next[2 * i + 1])),
                                                 pc::peek16(dosrt::code_far(&twsim_guard_next[2 * i]))));
}

void guard_bios_whole(bool whole) {
    bios_whole = whole;
    refresh_check();
}

void guard_card_enter() { ++card_depth; }
void guard_card_leave() { --card_depth; }

void guard_end_if_held_over() {
    if (held_over && installed && card_depth == 0) end_held_over();
}
