// Paged report output: the report state, block buffering with the page check, the setup
// command, rules, and the writes to a file or the standard printer stream.
#include "textwin/util/report.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "textwin/bios_services.h"
#include "textwin/util/printer_stream.h"
#include "textwin/util/string_text.h"

ReportStream report_out = REPORT_STANDARD_PRINTER;
int16_t report_to_file = 0;
char report_file_name[REPORT_FILE_NAME_BYTES];
char report_buffer[REPORT_BUFFER_LIMIT];
int16_t page_length = 54;
int16_t line_count = 0;
int16_t page_number = 0;
int16_t printer_setup_a = 0;
int16_t printer_setup_b = 0;

namespace {

constexpr char REPORT_FILE_MODE[] = "w+";
constexpr char PRINTER_SETUP_FORMAT[] = "~L%dX%dD%dT24G2;";
constexpr char REPORT_RULE_FORMAT[] = "%*s\n";
constexpr char REPORT_RULE_CHAR = '-';
constexpr char FORM_FEED = '\x0C';
constexpr int16_t PRINTER_SETUP_D_FOR_NEGATIVE_A = 4;
constexpr int16_t PRINTER_SETUP_D_OTHERWISE = 0;
constexpr size_t REPORT_BUFFER_LONGEST = REPORT_BUFFER_LIMIT - 1;

// One formatted piece: report_printf's block text, report_print's line.
char report_line[REPORT_LINE_LIMIT];
// The file report_open opened, which report_close closes; a stream the application put
// into report_out itself stays the application's.
FILE* opened_file = nullptr;

int16_t write_out(const char* text, size_t length) {
    if (report_out.file == nullptr) return printer_stream_write(text, length);
    return fwrite(text, 1, length, report_out.file) == length ? 0 : EOF;
}

// The length of the buffered text. A caller writing through report_end that ran on to
// the buffer's end is cut at its last byte, so the buffer stays a string.
size_t buffered_length() {
    size_t length = 0;
    while (length < REPORT_BUFFER_LONGEST && report_buffer[length] != '\0') ++length;
    report_buffer[length] = '\0';
    return length;
}

// A line that does not fit report_line is formatted again into a heap block of its size;
// without one it is written cut.
void print_out(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(report_line, sizeof report_line, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof report_line) {
        write_out(report_line, static_cast<size_t>(length));
    } else if (length >= 0) {
        char* whole = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
        if (whole != nullptr) {
            vsnprintf(whole, static_cast<size_t>(length) + 1, format, again);
            write_out(whole, static_cast<size_t>(length));
            free(whole);
        } else {
            write_out(report_line, sizeof report_line - 1);
        }
    }
    va_end(again);
}

}  // namespace

int16_t report_open() {
    report_close();
    if (report_to_file == REPORT_TO_FILE) {
        report_file_name[REPORT_FILE_NAME_BYTES - 1] = '\0';
        FILE* file = fopen(report_file_name, REPORT_FILE_MODE);
        if (file == nullptr) return 1;
        opened_file = file;
        report_out.file = file;
        return 0;
    }
    if (lpt_status() != 0) return 1;
    report_out = REPORT_STANDARD_PRINTER;
    return 0;
}

int16_t report_close() {
    if (opened_file != nullptr) {
        fclose(opened_file);
        if (report_out.file == opened_file) report_out = REPORT_STANDARD_PRINTER;
        opened_file = nullptr;
    }
    return 0;
}

void report_reset() {
    line_count = 0;
    page_number = 0;
    report_buffer[0] = '\0';
}

void report_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_out(format, args);
    va_end(args);
}

void report_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(report_line, sizeof report_line, format, args);
    va_end(args);
    const size_t held = buffered_length(), adding = strlen(report_line);
    if (held + adding < static_cast<size_t>(REPORT_BUFFER_LIMIT))
        memcpy(report_buffer + held, report_line, adding + 1);
}

char* report_end() { return report_buffer + buffered_length(); }

int16_t report_flush() {
    const size_t length = buffered_length();
    for (size_t i = 0; i < length; ++i)
        if (report_buffer[i] == '\n') ++line_count;
    const int16_t result = write_out(report_buffer, length);
    report_buffer[0] = '\0';
    return result;
}

// A report starts its first page at its first check, even when the block would fit: page 1
// too gets the setup command and a header above its lines. Flushing a first block that fits
// would print page 1 with no header at all, and the first break, which ends no page (it
// sets the printer up instead of writing a rule, the footer and a form feed), would then
// put page 2's header straight under page 1's lines on the same sheet. Only lines the
// caller flushed before that check make a first page of their own, which then ends as any
// page does.
int16_t report_page_check(ReportHeader header, ReportFooter footer, int16_t lines, int16_t rule_length,
                          int16_t rule_width) {
    if (header == nullptr) return -1;
    const bool first_page_unstarted = page_number == 0 && line_count == 0;
    if (!first_page_unstarted && line_count + lines <= page_length) {
        report_flush();
        return 0;
    }
    ++page_number;
    if (page_number > 1) {
        if (rule_length > 0) report_rule(rule_length, rule_width);
        if (footer != nullptr) footer();
        write_out(&FORM_FEED, 1);
    } else {
        printer_setup();
    }
    line_count = header();
    report_flush();
    return 1;
}

void report_setup(int16_t a, int16_t b) {
    printer_setup_a = a;
    printer_setup_b = b;
}

void printer_setup() {
    int16_t d = PRINTER_SETUP_D_OTHERWISE;
    if (printer_setup_a < 0) {
        printer_setup_a = static_cast<int16_t>(-printer_setup_a);
        d = PRINTER_SETUP_D_FOR_NEGATIVE_A;
    }
    report_print(PRINTER_SETUP_FORMAT, printer_setup_b, printer_setup_a, d);
}

void report_rule(int16_t n, int16_t width) {
    const char* dashes = repeat_char(REPORT_RULE_CHAR, n);
    if (dashes != nullptr) report_print(REPORT_RULE_FORMAT, width, dashes);
}
