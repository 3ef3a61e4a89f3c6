// The printf and scanf families of the DOS build over the formatting and scanning cores.
#include <stdarg.h>
#include <stdio.h>

#include "dosrt/format.h"
#include "dosrt/scan.h"
#include "dosrt/stream.h"

namespace {

struct StreamSink {
    dosrt::FormatSink sink;
    FILE* stream;
    bool ok;
};

void put_in_stream(dosrt::FormatSink& sink, char c) {
    StreamSink& s = reinterpret_cast<StreamSink&>(sink);
    if (s.ok) s.ok = dosrt::stream_put(s.stream, c);
}

struct StreamSource {
    dosrt::ScanSource source;
    FILE* stream;
};

int get_from_stream(dosrt::ScanSource& source) {
    return dosrt::stream_get(reinterpret_cast<StreamSource&>(source).stream);
}

void unget_to_stream(dosrt::ScanSource& source, int) { dosrt::stream_unget(reinterpret_cast<StreamSource&>(source).stream); }

}  // namespace

extern "C" {

int vfprintf(FILE* stream, const char* format, va_list args) {
    StreamSink s{{put_in_stream}, stream, true};
    const int length = dosrt::format(s.sink, format, args);
    const bool out = dosrt::stream_end_output(stream);
    return s.ok && out ? length : -1;
}

int fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = vfprintf(stream, format, args);
    va_end(args);
    return length;
}

int vprintf(const char* format, va_list args) { return vfprintf(stdout, format, args); }

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = vfprintf(stdout, format, args);
    va_end(args);
    return length;
}

int vsnprintf(char* s, size_t size, const char* format, va_list args) {
    return dosrt::format_to_buffer(s, size, format, args);
}

int snprintf(char* s, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = dosrt::format_to_buffer(s, size, format, args);
    va_end(args);
    return length;
}

int sscanf(const char* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int stored = dosrt::scan_text(s, format, args);
    va_end(args);
    return stored;
}

int scanf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StreamSource source{{get_from_stream, unget_to_stream}, stdin};
    const int stored = dosrt::scan(source.source, format, args);
    va_end(args);
    return stored;
}

}  // extern "C"
