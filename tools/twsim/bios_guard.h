// TWSIM.EXE's video BIOS guard: INT 10h, INT 29h and DOS's console output hooked while the
// emulated card is open, so that a call the real card's own code would answer, made while
// that card's BIOS is not whole, ends the run (125) as the simulator on Linux ends it.
//
// The card (emulated_card.cpp) says after each chip access whether its BIOS is whole, and
// supplies the reason when it is not and the ending itself (its trace, its messages).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Hooks the vectors; every termination of the process puts them back (see the .cpp).
void guard_install();
// The vectors as they were before guard_install; idempotent, and a no-op before it. Every
// ending of TWSIM's own calls it before it prints: its messages are not the card's.
void guard_release();
// Whether a call now would find the card's BIOS whole.
void guard_bios_whole(bool whole);
// Around the card's own work (the chip model, its files): a call that comes meanwhile (from
// an interrupt handler) is held over, as one from inside DOS is, to the next safe point.
void guard_card_enter();
void guard_card_leave();
// Ends the run on a held-over call, if there is one; called where the program enters the card.
void guard_end_if_held_over();

// Supplied by the card.
void card_bios_not_whole_reason(char* text, size_t bytes);
[[noreturn]] void card_end_on_video_bios_call(const char* call, const char* reason);
