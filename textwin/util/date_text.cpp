// Dates and times as text, from DOS's clock (INT 21h 2Ah date, 2Ch time).
#include "textwin/util/date_text.h"

#include <stdio.h>
#include <stdlib.h>

#include "textwin/big5_texts.h"
#include "textwin/dos_call.h"

char date_text_buffer[DATE_TEXT_BUFFER_BYTES];
char time_text_buffer[TIME_TEXT_BUFFER_BYTES];

namespace {


// The Republic of China counts its years from 1912.
constexpr int16_t ROC_YEAR_OFFSET = 11;
constexpr int16_t CENTURY = 100;
constexpr int16_t YYMMDD_BASE_YEAR = 1900;

enum class DateFields : uint8_t { YearMonthDay, MonthDayYear };

struct DateLayout {
    int16_t date_type;
    const char* format;
    DateFields fields;
    bool full_year;
};

constexpr DateLayout DATE_LAYOUTS[] = {
    {DATE_YMD_SLASH, "%02d/%02d/%02d", DateFields::YearMonthDay, false},
    {DATE_YMD_DOT, "%02d.%02d.%02d", DateFields::YearMonthDay, false},
    {DATE_MDY_SLASH, "%02d/%02d/%02d", DateFields::MonthDayYear, false},
    {DATE_CHINESE, BIG5_DATE_CHINESE_FORMAT, DateFields::YearMonthDay, false},
    {DATE_YYYYMMDD, "%04d%02d%02d", DateFields::YearMonthDay, true},
    {DATE_MDYYYY_SLASH, "%02d/%02d/%04d", DateFields::MonthDayYear, true},
    {DATE_YYYY_DOT, "%04d.%02d.%02d", DateFields::YearMonthDay, true},
};
constexpr DateLayout DATE_LAYOUT_OTHER = {DATE_YYMMDD, "%02d%02d%02d", DateFields::YearMonthDay, false};

const DateLayout& layout_of(int16_t date_type) {
    for (const DateLayout& layout : DATE_LAYOUTS)
        if (layout.date_type == date_type) return layout;
    return DATE_LAYOUT_OTHER;
}

struct TimeLayout {
    int16_t kind;
    const char* format;
};

constexpr TimeLayout TIME_LAYOUTS[] = {
    {TIME_HHMMSS, "%02d%02d%02d"},
    {TIME_HH_MM_SS, "%02d:%02d:%02d"},
};

constexpr int YYMMDD_DIGITS = 6;
constexpr int YYMMDD_YEAR_AT = 0, YYMMDD_MONTH_AT = 2, YYMMDD_DAY_AT = 4;

// The decimal number in the two characters from `at`; a NUL ends it early.
int16_t pair_value(const char* digits, int at) {
    const char pair[3] = {digits[at], digits[at + 1], '\0'};
    return static_cast<int16_t>(atoi(pair));
}

}  // namespace

const char* date_text(int16_t year, int16_t month, int16_t day, int16_t roc_year, int16_t date_type) {
    const DateLayout& layout = layout_of(date_type);
    const int shown_year = layout.full_year ? year : (roc_year != 0 ? year - ROC_YEAR_OFFSET : year) % CENTURY;
    if (layout.fields == DateFields::YearMonthDay)
        snprintf(date_text_buffer, sizeof date_text_buffer, layout.format, shown_year, month, day);
    else
        snprintf(date_text_buffer, sizeof date_text_buffer, layout.format, month, day, shown_year);
    return date_text_buffer;
}

const char* today_text(int16_t roc_year, int16_t date_type) {
    const pc::Regs today = dos_call(DOS_GET_DATE);
    return date_text(static_cast<int16_t>(today.cx), today.dh(), today.dl(), roc_year, date_type);
}

const char* yymmdd_date_text(const char* text, int16_t roc_year, int16_t date_type) {
    if (text == nullptr) return nullptr;
    // A text shorter than six characters reads as zeros past its end, never beyond it.
    char digits[YYMMDD_DIGITS + 1] = {};
    for (int i = 0; i < YYMMDD_DIGITS && text[i] != '\0'; ++i) digits[i] = text[i];
    return date_text(static_cast<int16_t>(YYMMDD_BASE_YEAR + pair_value(digits, YYMMDD_YEAR_AT)),
                     pair_value(digits, YYMMDD_MONTH_AT), pair_value(digits, YYMMDD_DAY_AT), roc_year, date_type);
}

const char* time_text(int16_t kind) {
    for (const TimeLayout& layout : TIME_LAYOUTS) {
        if (layout.kind != kind) continue;
        const pc::Regs now = dos_call(DOS_GET_TIME);
        snprintf(time_text_buffer, sizeof time_text_buffer, layout.format, now.ch(), now.cl(), now.dh());
        break;
    }
    return time_text_buffer;
}
