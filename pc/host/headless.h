// The headless front end: keys from a script or from a standard input read only when the
// program wants one, the screen appended to a log (TARNWICK_SIM_SCREENS) at every key wait,
// and the end of a run whose keys are used up (exit 121), so that such a run never hangs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/host/screen_text.h"
#include "pc/sim/board/front_end.h"

namespace sim {
class Machine;
}

namespace host {

// Why a screen went to the log; the program's start-up writes the last one at exit.
constexpr std::string_view SCREEN_REASON_KEY_WAIT = "key wait";
constexpr std::string_view SCREEN_REASON_KEYS_USED_UP = "keys used up";
constexpr std::string_view SCREEN_REASON_EXIT = "exit";
constexpr std::string_view SCREEN_REASON_VIDEO_BIOS = "video BIOS initialised";

// Where a headless run's keys come from: a script parsed before the run, or a stream in the
// same syntax read only when a key is wanted, so that a pipe can be fed as the run goes.
class KeySupply {
public:
    explicit KeySupply(std::vector<ScriptKey> keys);
    // `input` stays the caller's (it is made unbuffered, so that what has arrived can be
    // told without blocking); `name` says what it is in messages.
    KeySupply(std::FILE* input, std::string name);

    // The next key, left in the supply; null once the keys are used up or the stream wrote
    // a bracketed word that names no key (error() then holds it). Without `may_block` a
    // stream is read only as far as it has already arrived.
    const ScriptKey* next(bool may_block);
    ScriptKey take();  // after a next() that found one
    const std::optional<KeyScriptError>& error() const { return error_; }
    // "the key script", "standard input": the subject of "... is used up".
    const std::string& name() const { return name_; }

private:
    bool input_ready() const;  // a byte can be read without blocking

    std::deque<ScriptKey> keys_;
    std::FILE* input_ = nullptr;  // null once read to its end
    KeyScriptParser parser_;
    std::optional<KeyScriptError> error_;
    std::string name_;
};

// What a snapshot shows, read without side effects on the machine: the text page and the
// cursor as the CRT controller places and shapes it.
struct ScreenState {
    uint64_t now_ns;
    uint16_t cursor_pos;   // row high, column low
    uint16_t cursor_type;  // start line high; its bit 5 turns the cursor off
    TextPage page;
};
ScreenState screen_state(const sim::Machine& machine);

// "--- screen N: REASON, S.SSSSSS s, cursor R,C ---" (or "cursor off"), then the 25 rows;
// every line ends in "\n". R and C count from 0, as the BIOS does.
std::string format_screen(int number, std::string_view reason, const ScreenState& state);

// The screens file: opened once for appending, flushed after every snapshot so that a run
// killed later keeps what it wrote.
class ScreenLog {
public:
    ScreenLog() = default;
    ~ScreenLog();
    ScreenLog(const ScreenLog&) = delete;
    ScreenLog& operator=(const ScreenLog&) = delete;

    // False, with the reason, when `path` cannot be opened for appending. A snapshot that
    // cannot be written ends the run (SIM_EXIT_FILE_FAILED).
    bool open(const std::string& path, std::string& error);
    // Writes into a stream that stays the caller's (standard output); `name` for messages.
    void attach(std::FILE* stream, const std::string& name);
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // Snapshots written in this run; the next one is numbered one more.
    int written() const { return written_; }
    void write(const ScreenState& state, std::string_view reason);

private:
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    std::string path_;
    int written_ = 0;
};

class HeadlessFrontEnd : public sim::FrontEnd {
public:
    explicit HeadlessFrontEnd(KeySupply keys);

    // An empty path keeps no log. False, with the reason, when the file cannot be opened.
    bool open_screen_log(const std::string& path, std::string& error);
    // The screens go to standard output: a run fed from a pipe shows each screen it waits on.
    void log_screens_to_standard_output();

    // A single poll gets nothing: only a program blocked on the keyboard takes the next key,
    // unless that key is delayed (<Delay:N>) and its time has come, waiting or not.
    // When the keys are used up, the screen is logged, standard error says so and the
    // process ends with exit code 121; a stream naming no key ends it with 120.
    std::optional<uint16_t> key_wanted(sim::Machine& machine, bool waiting) override;
    // The screen the new video BIOS left goes to the log too.
    void video_bios_returned(sim::Machine& machine) override { write_screen(machine, SCREEN_REASON_VIDEO_BIOS); }

    // Appends the screen to the log, if there is one. The used-up screen is the run's last:
    // nothing is written after it.
    void write_screen(const sim::Machine& machine, std::string_view reason);

private:
    [[noreturn]] void end_run_keys_used_up(const sim::Machine& machine);
    [[noreturn]] void end_run_bad_key_name(const KeyScriptError& error);

    uint16_t type_next(const sim::Machine& machine);

    KeySupply keys_;
    uint64_t last_typed_ns_ = 0;  // when the previous key was typed
    ScreenLog log_;
    bool log_finished_ = false;
    bool log_to_standard_output_ = false;
    std::string last_shown_;  // on standard output: the cells and cursor of the last screen written
};

}  // namespace host
