// Runs the built program as a user would, in a directory of its own, and collects what it
// printed and its exit code.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

class Sandbox {
public:
    Sandbox();   // a fresh directory, also the run's HOME (so the default card lives there)
    ~Sandbox();
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;

    // The program with `args`, the environment holding only PATH, HOME and `env`, and
    // `input` on standard input.
    RunResult run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
            const std::string& input = "") const;
    // Another program of the build (the library's demos) run the same way.
    RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          const std::string& input = "") const;

private:
    std::string dir_;
};

}  // namespace e2e
