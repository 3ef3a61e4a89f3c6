// The headless front end: key supply, screen log, and the end of a run out of keys.
#include "pc/host/headless.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pc/sim/board/machine.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/host/run_end.h"

namespace host {

namespace {

constexpr const char* KEY_SCRIPT_NAME = "the key script (TARNWICK_SIM_KEYS)";
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint64_t NS_PER_MICROSECOND = 1'000;
constexpr uint64_t NS_PER_MILLISECOND = 1'000'000;
constexpr uint8_t CURSOR_START_OFF = 0x20;  // CRTC cursor start register: bit 5 hides it

bool cursor_visible(const ScreenState& state) {
    const uint8_t start_line = uint8_t(state.cursor_type >> 8);
    const int row = state.cursor_pos >> 8;
    return !(start_line & CURSOR_START_OFF) && row < TEXT_ROWS;
}

}  // namespace

// ---- key supply -----------------------------------------------------------------------------

KeySupply::KeySupply(std::vector<ScriptKey> keys)
    : keys_(keys.begin(), keys.end()), name_(KEY_SCRIPT_NAME) {}

KeySupply::KeySupply(std::FILE* input, std::string name) : input_(input), name_(std::move(name)) {
    std::setvbuf(input_, nullptr, _IONBF, 0);
}

bool KeySupply::input_ready() const {
    const int descriptor = fileno(input_);
    if (descriptor < 0) return false;  // no descriptor to ask: read it only when waiting
    pollfd fd{descriptor, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

const ScriptKey* KeySupply::next(bool may_block) {
    // Stops at the first whole key: whoever feeds a pipe may wait for this screen before
    // writing the next.
    std::vector<ScriptKey> parsed;
    while (keys_.empty() && input_ && !error_ && (may_block || input_ready())) {
        const int c = std::fgetc(input_);
        if (c == EOF) {
            parser_.finish(parsed);
            input_ = nullptr;
        } else {
            KeyScriptError error;
            if (!parser_.feed(char(c), parsed, error)) error_ = std::move(error);
        }
        keys_.insert(keys_.end(), parsed.begin(), parsed.end());
        parsed.clear();
    }
    return keys_.empty() ? nullptr : &keys_.front();
}

ScriptKey KeySupply::take() {
    const ScriptKey key = keys_.front();
    keys_.pop_front();
    return key;
}

// ---- screen snapshots ---------------------------------------------------------------------

// The cursor shown is the CRT controller's, whatever the data area says: its cell from the
// start address, over the 80 columns of the page (a row past 255 stays off the screen).
ScreenState screen_state(const sim::Machine& machine) {
    const uint16_t cell = machine.vga().cursor_cell();
    const int row = std::min(cell / TEXT_COLUMNS, 0xFF);
    return ScreenState{
        machine.now_ns(),
        uint16_t(row << 8 | cell % TEXT_COLUMNS),
        machine.vga().cursor_shape(),
        TextPage(machine.memory() + machine.video_base(), TEXT_PAGE_BYTES),
    };
}

std::string format_screen(int number, std::string_view reason, const ScreenState& state) {
    char cursor[16] = "off";
    if (cursor_visible(state))
        std::snprintf(cursor, sizeof cursor, "%d,%d", state.cursor_pos >> 8,
                      state.cursor_pos & 0xFF);
    char times[48];
    std::snprintf(times, sizeof times, "%" PRIu64 ".%06" PRIu64, state.now_ns / NS_PER_SECOND,
                  state.now_ns % NS_PER_SECOND / NS_PER_MICROSECOND);
    return "--- screen " + std::to_string(number) + ": " + std::string(reason) + ", " + times +
           " s, cursor " + cursor + " ---\n" + render_text_page(state.page);
}

ScreenLog::~ScreenLog() {
    if (file_ && owns_file_) std::fclose(file_);
}

void ScreenLog::attach(std::FILE* stream, const std::string& name) {
    if (file_ && owns_file_) std::fclose(file_);
    file_ = stream;
    owns_file_ = false;
    path_ = name;
}

bool ScreenLog::open(const std::string& path, std::string& error) {
    std::FILE* file = sim::open_sim_output(path, true, error);
    if (!file) return false;
    if (file_ && owns_file_) std::fclose(file_);
    file_ = file;
    owns_file_ = true;
    path_ = path;
    return true;
}

void ScreenLog::write(const ScreenState& state, std::string_view reason) {
    if (!file_) return;
    const std::string text = format_screen(++written_, reason, state);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        const std::string message = (owns_file_ ? "TARNWICK_SIM_SCREENS: cannot write " : "cannot write the screens to ") +
                                    path_ + ": " + std::strerror(errno);
        file_ = nullptr;  // nothing more is written to it as the run ends
        sim::end_run(sim::SIM_EXIT_FILE_FAILED, message);
    }
}

// ---- the front end ------------------------------------------------------------------------

HeadlessFrontEnd::HeadlessFrontEnd(KeySupply keys) : keys_(std::move(keys)) {}

bool HeadlessFrontEnd::open_screen_log(const std::string& path, std::string& error) {
    return path.empty() || log_.open(path, error);
}

void HeadlessFrontEnd::log_screens_to_standard_output() {
    log_.attach(sim::host_stdout(), "standard output");
    log_to_standard_output_ = true;
}

std::optional<uint16_t> HeadlessFrontEnd::key_wanted(sim::Machine& machine, bool waiting) {
    const ScriptKey* next = keys_.next(false);
    if (next && next->delay_ms > 0) {
        // Typed when its time comes, whatever the program is doing; until then it polls on.
        if (machine.now_ns() - last_typed_ns_ < uint64_t(next->delay_ms) * NS_PER_MILLISECOND) return std::nullopt;
        if (waiting) write_screen(machine, SCREEN_REASON_KEY_WAIT);
        return type_next(machine);
    }
    if (!waiting) return std::nullopt;
    // Logged before the key is read, so that whoever feeds a pipe sees what to answer.
    write_screen(machine, SCREEN_REASON_KEY_WAIT);
    if (!next) next = keys_.next(true);
    if (next && next->delay_ms > 0) return std::nullopt;  // it arrived now: typed when due
    if (next) return type_next(machine);
    if (keys_.error()) end_run_bad_key_name(*keys_.error());
    end_run_keys_used_up(machine);
}

uint16_t HeadlessFrontEnd::type_next(const sim::Machine& machine) {
    last_typed_ns_ = machine.now_ns();
    return keys_.take().key_word;
}

void HeadlessFrontEnd::write_screen(const sim::Machine& machine, std::string_view reason) {
    if (log_finished_) return;
    // On standard output the screens are for a person feeding keys; a run that never
    // waited for one (the usage text) keeps its output as it printed it.
    if (log_to_standard_output_ && reason == SCREEN_REASON_EXIT && log_.written() == 0) return;
    const ScreenState state = screen_state(machine);
    if (log_to_standard_output_) {
        // Keys the program ignores come back to the same wait: a screen already shown is
        // not shown again, so the output grows with what changes, not with the keys fed.
        std::string shown = render_text_page(state.page);
        shown += char(state.cursor_pos >> 8);
        shown += char(state.cursor_pos);
        shown += char(state.cursor_type >> 8);
        if (log_.written() > 0 && shown == last_shown_) return;
        last_shown_ = std::move(shown);
    }
    log_.write(state, reason);
}

void HeadlessFrontEnd::end_run_keys_used_up(const sim::Machine& machine) {
    write_screen(machine, SCREEN_REASON_KEYS_USED_UP);
    log_finished_ = true;
    const std::string where =
        log_.is_open() ? "; its screen is screen " + std::to_string(log_.written()) + " in " + log_.path() : "";
    sim::end_run(sim::SIM_EXIT_KEYS_USED_UP, "the program waits for a key and " + keys_.name() + " is used up", where);
}

void HeadlessFrontEnd::end_run_bad_key_name(const KeyScriptError& error) {
    sim::end_run(sim::SIM_EXIT_BAD_SETTING, keys_.name() + ": " + error.message);
}

}  // namespace host
