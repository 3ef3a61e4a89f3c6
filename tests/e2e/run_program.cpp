#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

std::string bytes_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Sandbox::limit_file_size(rlim_t bytes, bool kills) {
    file_size_limit_ = bytes;
    file_size_kills_ = kills;
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& input) const {
    return run_program(TARNWICK_EXE, args, env, input);
}

RunResult Sandbox::run_program(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               const std::string& input) const {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());

    std::vector<std::string> argv_s{program};
    if (shell_file_kib_)
        argv_s = {"/bin/bash", "-c", "ulimit -c 0 && ulimit -f " + std::to_string(*shell_file_kib_) + " && exec \"$0\" \"$@\"",
                  program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s{"HOME=" + dir(), std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "")};
    // Sanitizer settings of the test run reach the program too.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env_s.push_back(std::string(keep) + "=" + v);
    for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
    // The chip and timing the whole table runs on (the CTest variants set them) apply
    // wherever a case does not choose its own.
    for (const char* inherited : {"TARNWICK_SIM_CHIP", "TARNWICK_SIM_TIMING"}) {
        const char* v = std::getenv(inherited);
        const bool chosen = std::any_of(env.begin(), env.end(), [&](const auto& kv) { return kv.first == inherited; });
        if (v && !chosen) env_s.push_back(std::string(inherited) + "=" + v);
    }
    std::vector<char*> argv, envp;
    for (std::string& s : argv_s) argv.push_back(s.data());
    for (std::string& s : env_s) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // The limits and SIGXFSZ's disposition are the child's from its start: set around the
    // spawn, as the test process writes no file meanwhile.
    rlimit saved_size{}, saved_core{};
    getrlimit(RLIMIT_FSIZE, &saved_size);
    getrlimit(RLIMIT_CORE, &saved_core);
    sighandler_t saved_xfsz = SIG_DFL;
    if (file_size_limit_) {
        rlimit limited = saved_size, no_core = saved_core;
        limited.rlim_cur = *file_size_limit_;
        no_core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &no_core);
        saved_xfsz = signal(SIGXFSZ, file_size_kills_ ? SIG_DFL : SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv_s[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    if (file_size_limit_) {
        setrlimit(RLIMIT_FSIZE, &saved_size);
        setrlimit(RLIMIT_CORE, &saved_core);
        signal(SIGXFSZ, saved_xfsz);
    }
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!input.empty() && ::write(in_pipe[1], input.data(), input.size()) != ssize_t(input.size()))
        throw std::runtime_error("cannot feed standard input");
    close(in_pipe[1]);

    RunResult run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_streams = 2;
    constexpr int TIME_LIMIT_MS = 60'000;
    while (open_streams > 0) {
        if (poll(fds, 2, TIME_LIMIT_MS) == 0) kill(pid, SIGKILL);  // its pipes close as it dies
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace e2e
