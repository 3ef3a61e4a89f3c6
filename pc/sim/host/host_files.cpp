// Host files of the simulated PC: the simulated DOS's rules for the program's files, the
// simulator's own files, and the end of a run whose file fails.
//
// The program's C library calls on the host are glibc's; the executables that carry the
// simulated PC are linked with --wrap=fopen, --wrap=rename, --wrap=access and --wrap=remove
// (see CMakeLists.txt), so that the program's files obey the same rules as the simulated
// DOS's INT 21h opens.
#include "pc/sim/host/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>


namespace sim {

namespace {

std::vector<std::string>& hardware_paths() {
    static std::vector<std::string> paths;
    return paths;
}

struct Entry {
    std::string directory;
    std::string name;
};

Entry entry_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The card by what it is (a hard link, a symlink to it), or by its place in its directory
// (a state file not yet made, a rename onto its name).
bool is_hardware(const std::string& path, const struct stat* file) {
    const Entry candidate = entry_of(path);
    for (const std::string& claimed : hardware_paths()) {
        struct stat st {};
        if (file && ::stat(claimed.c_str(), &st) == 0 && same_file(st, *file)) return true;
        const Entry e = entry_of(claimed);
        struct stat a {}, b {};
        if (e.name == candidate.name && ::stat(e.directory.c_str(), &a) == 0 &&
            ::stat(candidate.directory.c_str(), &b) == 0 && same_file(a, b))
            return true;
    }
    return false;
}

int refuse(int fd, int error) {
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
}

int refusal_for(mode_t type) { return S_ISDIR(type) ? EACCES : ENOENT; }

bool clear_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::string reason() { return std::strerror(errno); }

struct FopenMode {
    int flags;
    bool valid;
};

// The flags of an fopen mode string; 'x' (C11) creates exclusively.
FopenMode fopen_flags(const char* mode) {
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return {0, false};
    }
    bool plus = false;
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') plus = true;
        if (*m == 'x') flags |= O_EXCL;
    }
    flags |= plus ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    return {flags, true};
}

}  // namespace

void claim_as_hardware(const std::string& path) { hardware_paths().push_back(path); }

void release_hardware_claims() { hardware_paths().clear(); }

int open_as_dos(const std::string& path, int flags, mode_t mode) {
    // Looked at before it is opened: opening a device or a FIFO has effects of its own.
    struct stat before {};
    const bool exists = ::stat(path.c_str(), &before) == 0;
    if (exists && !S_ISREG(before.st_mode)) return refuse(-1, refusal_for(before.st_mode));
    if (is_hardware(path, exists ? &before : nullptr)) return refuse(-1, EACCES);

    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    // A FIFO put in its place meanwhile, with no reader, fails to open for writing.
    if (fd < 0) return refuse(-1, errno == ENXIO ? ENOENT : errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, refusal_for(st.st_mode));
    if (is_hardware(path, &st)) return refuse(fd, EACCES);
    if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) return refuse(fd, errno);
    if (!clear_nonblocking(fd)) return refuse(fd, errno);
    return fd;
}

std::FILE* open_sim_input(const std::string& what, const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !clear_nonblocking(fd)) {
        if (fd >= 0 && !S_ISREG(st.st_mode)) errno = EINVAL;
        error = "cannot open " + what + " " + path + ": " + (errno == EINVAL ? std::string("not a regular file") : reason());
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "r");
    if (!f) {
        error = "cannot open " + what + " " + path + ": " + reason();
        ::close(fd);
    }
    return f;
}

std::FILE* open_sim_output(const std::string& path, bool append, std::string& error) {
    const char* doing = append ? "cannot open " : "cannot create ";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        error = doing + path + ": " + (errno == ENXIO ? std::string("a FIFO with no reader") : reason());
        return nullptr;
    }
    struct stat st {};
    const bool failed = ::fstat(fd, &st) != 0;
    const bool card = !failed && is_hardware(path, &st);
    if (failed || card || (!append && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) || !clear_nonblocking(fd)) {
        error = doing + path + ": " + (card ? std::string("it is the card") : reason());
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, append ? "a" : "w");
    if (!f) {
        error = doing + path + ": " + reason();
        ::close(fd);
    }
    return f;
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace sim

// The program's fopen and rename on the simulated PC.
extern "C" {

int __real_rename(const char* from, const char* to);

std::FILE* __wrap_fopen(const char* path, const char* mode) {
    const sim::FopenMode m = sim::fopen_flags(mode);
    if (!m.valid) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = sim::open_as_dos(path, m.flags, 0666);
    if (fd < 0) return nullptr;
    // fdopen takes the mode without 'x'; the descriptor already carries every flag.
    std::string stdio_mode;
    for (const char* c = mode; *c; ++c)
        if (*c != 'x') stdio_mode += *c;
    std::FILE* f = ::fdopen(fd, stdio_mode.c_str());
    if (!f) ::close(fd);
    return f;
}

// Replaces a regular file, as rename(2) does; a name that is the card, a directory, a FIFO
// or a device is refused rather than replaced.
int __wrap_rename(const char* from, const char* to) {
    struct stat st {};
    const bool exists = ::lstat(to, &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    struct stat target {};
    const bool target_exists = ::stat(to, &target) == 0;
    if (sim::is_hardware(to, target_exists ? &target : nullptr) || sim::is_hardware(from, nullptr)) {
        errno = EACCES;
        return -1;
    }
    return __real_rename(from, to);
}

int __real_access(const char* path, int mode);
int __real_remove(const char* path);

// DOS's attributes call: a file or a directory has them; what the simulated DOS does not
// open as a file (a FIFO, a device) is missing, and the card is refused.
int __wrap_access(const char* path, int mode) {
    struct stat st {};
    const bool exists = ::stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return sim::refuse(-1, ENOENT);
    if (sim::is_hardware(path, exists ? &st : nullptr)) return sim::refuse(-1, EACCES);
    return __real_access(path, mode);
}

// DOS's delete takes files only: a directory is refused, as the card is, rather than removed
// as glibc's remove removes an empty one.
int __wrap_remove(const char* path) {
    struct stat st {};
    const bool exists = ::lstat(path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return sim::refuse(-1, EACCES);
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return sim::refuse(-1, ENOENT);
    struct stat target {};
    const bool target_exists = ::stat(path, &target) == 0;
    if (sim::is_hardware(path, target_exists ? &target : nullptr)) return sim::refuse(-1, EACCES);
    return __real_remove(path);
}

}  // extern "C"
