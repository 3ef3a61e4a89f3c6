// The argument vector from the command tail.
#include "dosrt/command_line.h"

namespace dosrt {

namespace {
constexpr char CARRIAGE_RETURN = '\r';
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_end(char c) { return c == '\0' || c == CARRIAGE_RETURN; }
}  // namespace

int split_command_tail(char* tail, char** argv) {
    int count = 0;
    char* s = tail;
    while (!is_end(*s) && count < ARGUMENTS_MAX) {
        while (is_blank(*s)) ++s;
        if (is_end(*s)) break;
        argv[count++] = s;
        while (!is_end(*s) && !is_blank(*s)) ++s;
        if (is_end(*s)) {
            *s = '\0';
            break;
        }
        *s++ = '\0';
    }
    return count;
}

}  // namespace dosrt
