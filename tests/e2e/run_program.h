// Runs the built program as a user would, in a directory of its own, and collects what it
// printed and its exit code.
#pragma once

#include <sys/resource.h>

#include <cstdint>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace e2e {

std::string bytes_of(const std::vector<uint8_t>& bytes);

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A fresh directory, also the run's HOME (so the default card lives there).
class Sandbox : public testing_support::TempDir {
public:
    Sandbox() : TempDir("tarnwick-e2e") {}

    // Runs after this are limited to files of `bytes` (RLIMIT_FSIZE): a write past it
    // fails as on a full disk; with `signalled`, SIGXFSZ keeps its default action in the
    // run (which would end a program that did not ignore it there). No core is dumped.
    void limit_file_size(rlim_t bytes, bool signalled);
    // Runs after this go through a shell that limits them as a user would, with
    // `ulimit -f KIB` (SIGXFSZ as the shell leaves it).
    void limit_file_size_in_shell(unsigned kib) { shell_file_kib_ = kib; }

    // The program with `args`, the environment holding only PATH, HOME and `env`, and
    // `input` on standard input. A run still going after a minute (a program blocked in an
    // open) is killed: its exit code then reads 128 + 9.
    RunResult run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
            const std::string& input = "") const;
    // Another program of the build (the library's demos) run the same way.
    RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          const std::string& input = "") const;

private:
    std::optional<rlim_t> file_size_limit_;
    bool file_size_kills_ = false;
    std::optional<unsigned> shell_file_kib_;
};

}  // namespace e2e
