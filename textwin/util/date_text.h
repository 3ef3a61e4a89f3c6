// Dates and times as text: the layouts a date can take (one with Chinese date characters,
// any of the two-digit ones optionally in the year of the Republic of China era), and
// DOS's date and time of day.
#pragma once

#include <stdint.h>

// Layouts of date_text; any other value, 0 included, gives DATE_YYMMDD.
constexpr int16_t DATE_YYMMDD = 0;        // yymmdd
constexpr int16_t DATE_YMD_SLASH = 1;     // yy/mm/dd
constexpr int16_t DATE_YMD_DOT = 2;       // yy.mm.dd
constexpr int16_t DATE_MDY_SLASH = 3;     // mm/dd/yy
constexpr int16_t DATE_CHINESE = 5;       // yy年mm月dd日, Big5
constexpr int16_t DATE_YYYYMMDD = 10;     // yyyymmdd
constexpr int16_t DATE_MDYYYY_SLASH = 11; // mm/dd/yyyy
constexpr int16_t DATE_YYYY_DOT = 12;     // yyyy.mm.dd

// Kinds of time_text; any other kind leaves time_text_buffer as it was.
constexpr int16_t TIME_HHMMSS = 0;
constexpr int16_t TIME_HH_MM_SS = 1;

constexpr int16_t DATE_TEXT_BUFFER_BYTES = 14;
constexpr int16_t TIME_TEXT_BUFFER_BYTES = 12;

// Each result lives here until the next call of its function; a field too wide for the
// buffer is cut, never written past it.
extern char date_text_buffer[DATE_TEXT_BUFFER_BYTES];
extern char time_text_buffer[TIME_TEXT_BUFFER_BYTES];

// With roc_year non-zero the two-digit year is the ROC year, year - 1911, cut to two
// digits (1997 gives 86); the four-digit layouts always show the full year.
const char* date_text(int16_t year, int16_t month, int16_t day, int16_t roc_year, int16_t date_type);
// Today as DOS's clock has it.
const char* today_text(int16_t roc_year, int16_t date_type);
// Six characters yymmdd of the 1900s; null for a null text.
const char* yymmdd_date_text(const char* text, int16_t roc_year, int16_t date_type);
// DOS's time of day.
const char* time_text(int16_t kind);
