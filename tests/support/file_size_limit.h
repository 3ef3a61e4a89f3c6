// A full disk for the test process: a file size limit (RLIMIT_FSIZE) with SIGXFSZ ignored,
// so that a write past it fails with EFBIG (after a short count), as one to a full disk
// fails, while it is in scope.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        saved_action_ = signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, saved_action_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t saved_action_ = SIG_DFL;
};

}  // namespace testing_support
