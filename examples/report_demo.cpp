// Paged reports at a glance: a stock list of a few hundred generated lines, in blocks of
// one to three lines, printed with a page header, a footer under a rule, form feeds and
// the printer setup command, once to the printer (TARNWICK_SIM_PRINTER) and once to the
// file REPORT.TXT in the current directory.
#include <stdio.h>
#include <string.h>

#include "textwin/util/date_text.h"
#include "textwin/util/number_text.h"
#include "textwin/util/printer_port.h"
#include "textwin/util/report.h"
#include "textwin/util/string_text.h"

namespace {

constexpr int16_t ITEMS = 240;
constexpr int16_t REPORT_WIDTH = 64;
constexpr int16_t RULE_LENGTH = 64;
constexpr int16_t HEADER_LINES = 4;
// The printer takes 66 lines a page; 54 of them are the report's, the rest its margins.
constexpr int16_t PAPER_LINES = 66;
constexpr int16_t PRINTER_SETUP_VALUE = -10;
constexpr char REPORT_FILE[] = "REPORT.TXT";

const char* const ITEM_KINDS[] = {"bolt", "washer", "bracket", "hinge", "spring", "gasket", "bearing", "clip"};
const char* const ITEM_FINISHES[] = {"zinc", "brass", "black oxide", "stainless"};
constexpr size_t ITEM_KIND_COUNT = sizeof ITEM_KINDS / sizeof ITEM_KINDS[0];
constexpr size_t ITEM_FINISH_COUNT = sizeof ITEM_FINISHES / sizeof ITEM_FINISHES[0];

double report_total = 0.0;

int16_t stock_header() {
    report_print("%-40s%24s\n", "  STOCK LIST", today_text(0, DATE_YYYY_DOT));
    report_print("  page %-33d%24s\n", page_number, time_text(TIME_HH_MM_SS));
    report_print("%*s\n", REPORT_WIDTH, repeat_char('=', REPORT_WIDTH));
    report_print("  %5s  %-28s %6s %9s %10s\n", "item", "description", "qty", "price", "value");
    return HEADER_LINES;
}

void stock_footer() { report_print("%*s%d\n", REPORT_WIDTH - 4, "continued on page ", page_number); }

// One item: its line, and a remark or two for some. Returns the lines it took.
int16_t buffer_item(int16_t item) {
    char description[40];
    snprintf(description, sizeof description, "  %s, %s  ", ITEM_KINDS[item % ITEM_KIND_COUNT],
             ITEM_FINISHES[(item / ITEM_KIND_COUNT) % ITEM_FINISH_COUNT]);
    const int16_t quantity = static_cast<int16_t>((item * 37) % 500 + 1);
    const double price = 0.05 * ((item * 53) % 400 + 1);
    char price_text[16];
    snprintf(price_text, sizeof price_text, "%s", fixed_text(price, 2));
    char value_text[16];
    const double value = *round_cents(value_text, sizeof value_text, quantity * price);
    report_total += value;
    report_printf("  %5d  %-28s %6d %9s %s\n", item, trim_both(description), quantity, price_text, value_text);
    int16_t lines = 1;
    if (item % 7 == 0) {
        report_printf("         reorder: below %d in stock\n", quantity / 4);
        ++lines;
    }
    if (item % 19 == 0) {
        report_printf("         supplier changed this month\n");
        ++lines;
    }
    return lines;
}

// The whole report to wherever report_open sends it; the number of pages, or -1 when it
// could not be opened.
int16_t print_stock_list() {
    if (report_open() != 0) return -1;
    report_reset();
    report_setup(PRINTER_SETUP_VALUE, PAPER_LINES);
    report_total = 0.0;
    for (int16_t item = 1; item <= ITEMS; ++item) {
        const int16_t lines = buffer_item(item);
        report_page_check(stock_header, stock_footer, lines, RULE_LENGTH, REPORT_WIDTH);
    }
    // The last page's footer is the caller's: the total under a rule.
    report_rule(RULE_LENGTH, REPORT_WIDTH);
    char total_text[24];
    round_cents(total_text, sizeof total_text, report_total);
    report_print("  %-45s%17s\n", "total value", total_text);
    report_close();
    return page_number;
}

}  // namespace

int main() {
    if (printer_count() == 0) {
        printf("report demo: no printer (set TARNWICK_SIM_PRINTER to a file to have one)\n");
    } else {
        const int16_t pages = print_stock_list();
        if (pages < 0) printf("report demo: the printer is not ready\n");
        else printf("report demo: %d pages of %d items to the printer\n", pages, ITEMS);
    }

    report_to_file = REPORT_TO_FILE;
    snprintf(report_file_name, sizeof report_file_name, "%s", REPORT_FILE);
    const int16_t pages = print_stock_list();
    if (pages < 0) {
        printf("report demo: cannot write %s\n", REPORT_FILE);
        return 1;
    }
    printf("report demo: %d pages of %d items to %s\n", pages, ITEMS, REPORT_FILE);
    return 0;
}
