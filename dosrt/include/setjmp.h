/* The C library of the DOS build: non-local jumps (the registers a real-mode caller keeps). */
#ifndef DOSRT_SETJMP_H
#define DOSRT_SETJMP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long jmp_buf[8];

int setjmp(jmp_buf env) __attribute__((returns_twice));
void longjmp(jmp_buf env, int value) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
