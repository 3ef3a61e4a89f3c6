// Any argument vector: reading it never crashes or writes past image_name, and the result
// is the usage text or settings that agree with the arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments are the input split at NUL bytes; argv[0] is the program's name.
    std::vector<std::string> args{"tarnwick"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const CommandLine result = read_command_line(int(args.size()), argv.data());
    if (result != CommandLine::Usable) return 0;

    // A usable line names a file: the first non-empty argument that is not a switch (an
    // empty argument copies nothing, so the name is still to come).
    const std::string* first_name = nullptr;
    for (size_t i = 1; i < args.size() && !first_name; ++i)
        if (!args[i].empty() && args[i][0] != '-' && args[i][0] != '/') first_name = &args[i];
    if (!first_name || *first_name != image_name || image_name[0] == '\0') std::abort();
    if (action != ACTION_SAVE && action != ACTION_WRITE) std::abort();
    if (verify_after_write > 1) std::abort();
    return 0;
}
