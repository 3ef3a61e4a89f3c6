// A directory of the test's own, removed with everything in it when the test is done, and
// the whole-file reads and writes the tests make in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testing_support {

// The whole of the file at `path`, empty when there is none.
inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
public:
    // `prefix` names the directory for whoever finds one a killed test left behind.
    explicit TempDir(const std::string& prefix = "tarnwick") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        dir_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;  // a test that made a file unremovable must not end in a throw
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read(const std::string& name) const { return file_bytes(path(name)); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) throw std::runtime_error("cannot write " + path(name));
    }

private:
    std::string dir_;
};

// A TempDir that is also the current directory while it lives (DOS programs name their
// files relative to it).
class WorkingDir : public TempDir {
public:
    explicit WorkingDir(const std::string& prefix = "tarnwick") : TempDir(prefix) {
        std::filesystem::current_path(dir());
    }
    ~WorkingDir() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};

}  // namespace testing_support
