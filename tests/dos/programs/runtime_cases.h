// Cases of the C runtime's arithmetic and conversions, built twice: into DOSCHECK.EXE, where
// dosrt's soft doubles, 64-bit division, printf, sscanf and strtod compute them in 16-bit
// code, and into the host's test, where the processor and glibc do. Each case is one line
// of text; the two builds must give the same lines.
#pragma once

// Calls `line` once per case with its text.
void run_runtime_cases(void (*line)(const char* text));
