/* The C library of the DOS build: what DOS compilers keep beside stdio for handles. */
#ifndef DOSRT_UNISTD_H
#define DOSRT_UNISTD_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the handle is a character device (CON, NUL, PRN, AUX), as DOS's IOCTL says. */
int isatty(int handle);

#ifdef __cplusplus
}
#endif

#endif
