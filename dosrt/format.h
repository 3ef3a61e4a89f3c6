// printf's formatting: %d %i %u %o %x %X %c %s %p %% and %f %F %e %E %g %G, with the flags
// - + space # 0, widths and precisions (also as *), and the sizes hh h l ll j z t. A
// conversion it does not know is copied as it stands. Pure: the characters go to a sink.
#pragma once

#include <stdarg.h>
#include <stddef.h>

namespace dosrt {

struct FormatSink {
    void (*put)(FormatSink& sink, char c);
};

// The number of characters produced.
int format(FormatSink& sink, const char* format, va_list args);

// vsnprintf: at most size - 1 characters and a terminating zero into s (nothing when size
// is 0); returns the length the whole text has.
int format_to_buffer(char* s, size_t size, const char* format, va_list args);

}  // namespace dosrt
