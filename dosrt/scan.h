// scanf's reading: white space, literal characters, and the conversions %d %i %u %o %x
// %X %f %e %g %E %G %c %s %[...] %n %% with *, widths and the sizes hh h l ll j z t.
// Pure: characters come from a source that can take one back.
#pragma once

#include <stdarg.h>

namespace dosrt {

struct ScanSource {
    int (*get)(ScanSource& source);              // the next character, or -1 at the end
    void (*unget)(ScanSource& source, int c);    // gives back the character just read
};

// The number of values stored, or -1 when the input ended before the first conversion.
int scan(ScanSource& source, const char* format, va_list args);

// sscanf.
int scan_text(const char* text, const char* format, va_list args);

}  // namespace dosrt
