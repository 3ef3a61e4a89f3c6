// The functions of stdlib.h for the DOS build: the near heap, process exit with the
// functions registered for it, the environment, and number conversions over their cores.
#include <stdlib.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "dosrt/float_decimal.h"
#include "dosrt/heap.h"
#include "dosrt/number_text.h"
#include "dosrt/process.h"
#include "dosrt/stream.h"

namespace {

constexpr int EXIT_FUNCTIONS_MAX = 32;  // C asks for at least 32

// atexit's functions take nothing; the C++ runtime's (static destructors) take an object.
struct ExitFunction {
    void (*plain)();
    void (*with_object)(void*);
    void* object;
};

dosrt::Heap near_heap;
ExitFunction exit_functions[EXIT_FUNCTIONS_MAX];
int exit_function_count = 0;

bool register_exit(const ExitFunction& f) {
    if (exit_function_count == EXIT_FUNCTIONS_MAX) return false;
    exit_functions[exit_function_count++] = f;
    return true;
}

}  // namespace

namespace dosrt {
char** environment = nullptr;
void heap_start(void* start, size_t bytes) { near_heap.init(start, bytes); }
}  // namespace dosrt

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*function)(void*), void* object, void*) {
    return register_exit(ExitFunction{nullptr, function, object}) ? 0 : -1;
}

int atexit(void (*function)()) { return register_exit(ExitFunction{function, nullptr, nullptr}) ? 0 : -1; }

void exit(int code) {
    // Last registered, first called; a function may register more.
    while (exit_function_count > 0) {
        const ExitFunction f = exit_functions[--exit_function_count];
        if (f.plain != nullptr)
            f.plain();
        else
            f.with_object(f.object);
    }
    dosrt::streams_flush_all();
    dosrt::dos_terminate(uint8_t(code));
}

void* malloc(size_t size) { return near_heap.allocate(size); }

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > size_t(-1) / size) return nullptr;
    void* block = near_heap.allocate(count * size);
    if (block != nullptr) memset(block, 0, count * size);
    return block;
}

void free(void* block) { near_heap.release(block); }

char* getenv(const char* name) {
    const size_t length = strlen(name);
    for (char** s = dosrt::environment; s != nullptr && *s != nullptr; ++s)
        if (strncmp(*s, name, length) == 0 && (*s)[length] == '=') return *s + length + 1;
    return nullptr;
}

int atoi(const char* s) { return int(dosrt::string_to_long(s, nullptr, 10)); }

long strtol(const char* s, char** end, int base) { return dosrt::string_to_long(s, end, base); }

double strtod(const char* s, char** end) {
    uint64_t bits = 0;
    const char* after = dosrt::parse_double(s, bits);
    if (end != nullptr) *end = const_cast<char*>(after);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

int abs(int value) { return value < 0 ? -value : value; }

}  // extern "C"
