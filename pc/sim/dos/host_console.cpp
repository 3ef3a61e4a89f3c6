// The program's console streams over the host's (glibc fopencookie).
#include "pc/sim/dos/host_console.h"

#include <sys/types.h>

#include <cstdint>

#include "pc/sim/bios/card_bios.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/dos/dos.h"

namespace sim {

namespace {

std::FILE* host_out = nullptr;
std::FILE* host_err = nullptr;

constexpr int16_t STDOUT_HANDLE = 1;
constexpr int16_t STDERR_HANDLE = 2;

struct ProgramConsole {
    int16_t handle;
    std::FILE* host;
};

ProgramConsole program_out{STDOUT_HANDLE, nullptr};
ProgramConsole program_err{STDERR_HANDLE, nullptr};

ssize_t console_write(void* cookie, const char* bytes, size_t size) {
    const ProgramConsole& console = *static_cast<const ProgramConsole*>(cookie);
    if (Machine* machine = installed_machine()) machine->run_card_bios(CardBiosCall{DOS_INTERRUPT, DOS_WRITE, console.handle});
    const size_t written = std::fwrite(bytes, 1, size, console.host);
    return written == 0 && size > 0 ? -1 : ssize_t(written);
}

std::FILE* open_console(ProgramConsole& console) {
    cookie_io_functions_t functions{};
    functions.write = console_write;
    std::FILE* stream = fopencookie(&console, "w", functions);
    // Each call of the program is one console write, as the DOS build's runtime flushes a
    // stream on a device after every call.
    if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

std::FILE* host_stdout() { return host_out ? host_out : stdout; }
std::FILE* host_stderr() { return host_err ? host_err : stderr; }

void route_program_console() {
    if (host_out) return;
    std::fflush(stdout);
    program_out.host = host_out = stdout;
    program_err.host = host_err = stderr;
    // glibc lets stdout and stderr be assigned; a stream that cannot be made leaves the
    // program on the host's own.
    if (std::FILE* out = open_console(program_out)) stdout = out;
    if (std::FILE* err = open_console(program_err)) stderr = err;
}

}  // namespace sim
