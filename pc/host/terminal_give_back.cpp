// The terminal's give-back, from a signal handler or in order.
#include "pc/host/terminal_give_back.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// The signal handler may use only this plain data and async-signal-safe calls, so what it
// needs is worked out when the terminal is taken over.

constexpr int HELD_STREAMS[] = {STDOUT_FILENO, STDERR_FILENO};
constexpr int GIVE_BACK_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

struct GiveBack {
    int input_fd = -1;
    int output_fd = -1;
    termios shell_modes{};
    bool have_shell_modes = false;
    char reset[256] = {};  // leaves attributes, cursor style and the alternate screen
    size_t reset_size = 0;
    int held_fd = -1;                                  // output held while taken over
    int saved_fd[std::size(HELD_STREAMS)] = {-1, -1};  // the streams as they were; -1 not held
    struct sigaction previous[std::size(GIVE_BACK_SIGNALS)] = {};
};

GiveBack give_back_state;
volatile sig_atomic_t give_back_armed = 0;

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= size_t(n);
    }
}

bool same_terminal(int fd, int terminal_fd) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(terminal_fd, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) &&
           a.st_rdev == b.st_rdev;
}

void give_back_on_signal(int signal_number) {
    if (give_back_armed) {
        give_back_armed = 0;
        const GiveBack& g = give_back_state;
        write_all(g.output_fd, g.reset, g.reset_size);
        if (g.have_shell_modes) tcsetattr(g.input_fd, TCSADRAIN, &g.shell_modes);
        give_back_release_output();
    }
    // SA_RESETHAND put the default action back; the signal, blocked until this returns,
    // then ends the process as it would have.
    raise(signal_number);
}

}  // namespace

void give_back_keep_shell_modes(int input_fd) {
    GiveBack& g = give_back_state;
    g = GiveBack{};
    g.have_shell_modes = tcgetattr(input_fd, &g.shell_modes) == 0;
}

void give_back_set_terminal(int input_fd, int output_fd) {
    give_back_state.input_fd = input_fd;
    give_back_state.output_fd = output_fd;
}

void give_back_add_reset(const char* sequence) {
    GiveBack& g = give_back_state;
    if (!sequence) return;
    const size_t size = std::strlen(sequence);
    if (g.reset_size + size > sizeof g.reset) return;
    std::memcpy(g.reset + g.reset_size, sequence, size);
    g.reset_size += size;
}

void give_back_hold_output() {
    GiveBack& g = give_back_state;
    g.held_fd = memfd_create("tarnwick-held-output", MFD_CLOEXEC);
    for (size_t i = 0; i < std::size(HELD_STREAMS) && g.held_fd >= 0; ++i) {
        if (!same_terminal(HELD_STREAMS[i], g.output_fd)) continue;
        g.saved_fd[i] = dup(HELD_STREAMS[i]);
        dup2(g.held_fd, HELD_STREAMS[i]);
    }
}

void give_back_arm_signals() {
    GiveBack& g = give_back_state;
    struct sigaction action{};
    action.sa_handler = give_back_on_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(GIVE_BACK_SIGNALS); ++i)
        sigaction(GIVE_BACK_SIGNALS[i], &action, &g.previous[i]);
    give_back_armed = 1;
}

void give_back_disarm_signals() {
    give_back_armed = 0;
    GiveBack& g = give_back_state;
    for (size_t i = 0; i < std::size(GIVE_BACK_SIGNALS); ++i) sigaction(GIVE_BACK_SIGNALS[i], &g.previous[i], nullptr);
}

// Puts the streams back where they led and writes out what they held, oldest first.
void give_back_release_output() {
    GiveBack& g = give_back_state;
    int replay_fd = -1;
    for (size_t i = 0; i < std::size(HELD_STREAMS); ++i) {
        if (g.saved_fd[i] < 0) continue;
        dup2(g.saved_fd[i], HELD_STREAMS[i]);
        close(g.saved_fd[i]);
        g.saved_fd[i] = -1;
        if (replay_fd < 0) replay_fd = HELD_STREAMS[i];
    }
    if (g.held_fd < 0) return;
    if (replay_fd >= 0 && lseek(g.held_fd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(g.held_fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            write_all(replay_fd, buffer, size_t(n));
        }
    }
    close(g.held_fd);
    g.held_fd = -1;
}

}  // namespace host
