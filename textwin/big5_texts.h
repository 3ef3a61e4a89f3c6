// The library's own Big5 texts. They are written as UTF-8 in big5_texts.cpp, which the
// build compiles with -fexec-charset=BIG5, so each double-byte character is 2 bytes here.
#pragma once

extern const char BIG5_WINDOWS_DEMO_TITLE[];  // "window demo", 8 bytes
// A 16-byte border of double-byte single-line box characters, in border order.
extern const char BORDER_BIG5_SINGLE[];
// The Chinese date layout, yy年mm月dd日, as a format for the year, month and day.
extern const char BIG5_DATE_CHINESE_FORMAT[];
// range_error's line: the message, then "press any key to continue".
extern const char BIG5_RANGE_ERROR_FORMAT[];
