/* The C library of the DOS build: buffered streams over INT 21h handles. */
#ifndef DOSRT_STDIO_H
#define DOSRT_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DosFile FILE;

#define EOF (-1)

extern FILE* stdin;
extern FILE* stdout;
extern FILE* stderr;

FILE* fopen(const char* name, const char* mode); /* "wx": fails when the file exists */
int fclose(FILE* stream);
int remove(const char* name);
int rename(const char* from, const char* to); /* fails when `to` exists, as DOS's rename does */
int fileno(FILE* stream);
int fgetc(FILE* stream);
int fputc(int c, FILE* stream);
char* fgets(char* s, int size, FILE* stream);
int fputs(const char* s, FILE* stream);
int puts(const char* s);
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream);
size_t fread(void* data, size_t size, size_t count, FILE* stream);
int fflush(FILE* stream);
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vprintf(const char* format, va_list args);
int vfprintf(FILE* stream, const char* format, va_list args);
int snprintf(char* s, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char* s, size_t size, const char* format, va_list args);
int sscanf(const char* s, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int scanf(const char* format, ...) __attribute__((format(scanf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
