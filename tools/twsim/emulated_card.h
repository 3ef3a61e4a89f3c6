// What TWSIM.EXE's emulated card (emulated_card.cpp) offers the rest of TWSIM.
#pragma once

// A "key read" line in the trace, when its lines are stamped (TARNWICK_SIM_TRACE_TIMES=on)
// and the program has touched the card; nothing otherwise.
void card_trace_key_read();
