/* The C library of the DOS build: what DOS compilers keep beside stdio for handles. */
#ifndef DOSRT_UNISTD_H
#define DOSRT_UNISTD_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the handle is a character device (CON, NUL, PRN, AUX), as DOS's IOCTL says. */
int isatty(int handle);

#define F_OK 0
#define X_OK 1
#define W_OK 2
#define R_OK 4
/* 0 when the name has a directory entry (a file or a directory), from its attributes
   (INT 21h 4300h); DOS keeps no permissions but the read-only attribute, which fails W_OK.
   -1 otherwise. */
int access(const char* name, int mode);
/* Commits what DOS holds of the file to the disk (INT 21h 68h, DOS 3.3 on; before it the
   close does): 0, or -1 when DOS reports an error. */
int fsync(int handle);

#ifdef __cplusplus
}
#endif

#endif
