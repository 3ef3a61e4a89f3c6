// Paged report output: the report state, the block buffer and its page check, which ends
// a full page with a rule, the caller's footer and a form feed (or, at the first break,
// the printer setup command) and starts the next with the caller's header. Reports go to
// the standard printer stream or to a file.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr int16_t REPORT_BUFFER_LIMIT = 2000;    // report_buffer holds fewer characters
constexpr int16_t REPORT_LINE_LIMIT = 500;       // one report_printf, its NUL included
constexpr int16_t REPORT_FILE_NAME_BYTES = 14;   // an 8.3 name and its NUL fit
constexpr int16_t REPORT_TO_FILE = 1;            // report_to_file: report_open opens the file

// Where report text goes: a stdio stream, or, with no file, the standard printer stream
// (DOS's handle 4, see printer_stream.h), which is open from the program's start.
struct ReportStream {
    FILE* file;
};
constexpr ReportStream REPORT_STANDARD_PRINTER = {nullptr};

// The caller's page header prints through report_print and returns its line count; the
// footer prints the end of a page.
using ReportHeader = int16_t (*)();
using ReportFooter = void (*)();

// ---- the report state (library-wide) ------------------------------------------------------
extern ReportStream report_out;   // the standard printer stream until report_open
extern int16_t report_to_file;    // REPORT_TO_FILE: report_open opens report_file_name
extern char report_file_name[REPORT_FILE_NAME_BYTES];  // the application fills it in
extern char report_buffer[REPORT_BUFFER_LIMIT];  // the block waiting to be written
extern int16_t page_length;       // lines per page, 54
extern int16_t line_count;        // lines written on the current page
extern int16_t page_number;       // pages started in the current report
extern int16_t printer_setup_a, printer_setup_b;  // values of the printer setup command

// 0 ready; 1 when the file cannot be opened ("w+": an existing file is emptied) or the
// printer reports paper out, an I/O error or a time-out.
int16_t report_open();
// Closes the file report_open opened (report_open closes one still open first) and makes the standard printer stream report_out
// again (the printer stream itself stays open). 0.
int16_t report_close();
void report_reset();  // line and page counts to 0, the buffer emptied

// Formats straight to report_out, bypassing the buffer and the line count.
void report_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats one piece of a block (cut to REPORT_LINE_LIMIT - 1 characters) and appends it to
// report_buffer when both stay below REPORT_BUFFER_LIMIT characters; else drops it.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The end of the text in report_buffer, for callers that write there directly; room is
// left up to report_buffer + REPORT_BUFFER_LIMIT - 1, the last byte staying NUL.
char* report_end();
// Counts the buffer's newlines into line_count, writes it to report_out unchanged (not as
// a format) and empties it. 0, or EOF when the stream refused the text.
int16_t report_flush();

// Called with the next block of `lines` lines in report_buffer. When the page can take
// it, flushes it: 0. Else, and at a report's first check with no lines counted yet, ends
// the page (from the second page on: the rule when rule_length > 0, the footer when not
// null, a form feed; at the first break: the setup command), lets `header` start the next
// page's line count and flushes the block onto it: 1. -1 for a null header, nothing done.
int16_t report_page_check(ReportHeader header, ReportFooter footer, int16_t lines, int16_t rule_length,
                          int16_t rule_width);

void report_setup(int16_t a, int16_t b);  // printer_setup_a, printer_setup_b
// report_print of "~L<b>X<a>D<d>T24G2;" with d = 4 and a made positive when a is negative
// (a stays positive), else d = 0.
void printer_setup();
// n dashes right-aligned in `width` columns and a newline, through report_print.
void report_rule(int16_t n, int16_t width);
