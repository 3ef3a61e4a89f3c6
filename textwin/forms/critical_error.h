// The disk critical-error handler: the Big5 abandon-or-retry box for an error DOS reports
// through interrupt 24h, the handler that jumps to the application's recovery point, and
// the stack of interrupt vectors replaced and put back.
#pragma once

#include <setjmp.h>
#include <stdint.h>

#include "pc/pc.h"

// ---- interrupt vectors --------------------------------------------------------------------
constexpr int16_t VECTOR_STACK_SIZE = 10;
constexpr int16_t VECTOR_CRITICAL_ERROR = 0x24;

struct VectorSave {
    pc::FarPtr handler;  // the one that was installed before
    int16_t number;
};
extern VectorSave vector_stack[VECTOR_STACK_SIZE];
extern VectorSave* vector_top;  // next free entry; empty at vector_stack

// Saves the handler of interrupt `number` with the number, then installs `handler`: 0; -1,
// and nothing saved or installed, when the stack is full. The first handler for interrupt
// 24h also sets aside the memory the critical-error box needs, as DOS must not be asked for
// any while it waits for the handler: -1, and nothing installed, when DOS has none to give.
int16_t vector_push(int16_t number, pc::FarPtr handler);
// The newest entry's handler back (nothing when empty); with the last for interrupt 24h,
// the box's memory too.
void vector_pop();
void vector_pop_all();  // newest first

// ---- the critical-error box -------------------------------------------------------------------
constexpr int16_t CRITICAL_ERROR_CODES = 13;  // DOS's codes 0-12 in DI's low byte
// A code this table has no text for (13 to 15) is shown as a general failure.
extern const char* const critical_error_messages[CRITICAL_ERROR_CODES];

// Set by the application before the DOS calls it protects; abandoning jumps there with -1.
extern jmp_buf recovery_point;
constexpr int CRITICAL_ERROR_ABANDONED = -1;
extern uint16_t last_error_ax;  // registers of the last error shown
extern uint16_t last_error_di;

// `ax` and `di` as DOS passes them, `device` the failing device's header (BP:SI). A red box
// of the error, what failed and the choice, until a lower-case a (1, abandon) or r (0,
// retry) is typed. Takes the screen over itself when nothing has, and leaves the screen as
// it found it.
int16_t critical_error_prompt(uint16_t ax, uint16_t di, pc::FarPtr device);

// What the interrupt 24h entry does once it has saved the registers and reached the
// library's data: asks, then abandons by jumping to recovery_point with DOS's
// critical-error and InDOS flags cleared (the jump leaves the DOS call behind for good), or
// returns CRITICAL_ERROR_RETRY for AL. The entry itself belongs to the platform: DOS enters
// it by interrupt, with these registers.
constexpr uint8_t CRITICAL_ERROR_RETRY = 1;
uint8_t critical_error_handler(uint16_t ax, uint16_t di, pc::FarPtr device);
