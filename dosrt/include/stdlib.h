/* The C library of the DOS build: heap, process exit, number conversions. */
#ifndef DOSRT_STDLIB_H
#define DOSRT_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void free(void* block);
void exit(int code) __attribute__((noreturn));
int atexit(void (*function)(void));
char* getenv(const char* name);
int atoi(const char* s);
long strtol(const char* s, char** end, int base);
double strtod(const char* s, char** end);
int abs(int value);

#ifdef __cplusplus
}
#endif

#endif
