// The simulated PC as the forms tests use it: the window tests' machine, keys typed into
// the BIOS buffer from a key script before the code under test runs, and a guard that ends
// a test whose code waits for a key the script did not type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/key_script.h"
#include "pc/sim/board/front_end.h"
#include "tests/core/window_test_pc.h"
#include "textwin/forms/field.h"
#include "textwin/window.h"

namespace forms_test {

struct KeysUsedUp {};

// Asked only when the buffer is empty and the program blocks on a key: a test's hook may
// look at the screen in the middle of an edit and type on; with no key typed the test ends.
class NoMoreKeys : public sim::FrontEnd {
public:
    std::function<void()> on_wait;
    std::optional<uint16_t> key_wanted(sim::Machine& m, bool waiting) override {
        if (!waiting) return std::nullopt;
        if (on_wait) {
            std::function<void()> hook = std::move(on_wait);
            on_wait = nullptr;
            hook();
        }
        if (m.key_buffer_empty()) throw KeysUsedUp{};
        return std::nullopt;
    }
};

struct Pc : window_test::Pc {
    NoMoreKeys guard;
    explicit Pc(const sim::Config& cfg = {}, std::unique_ptr<sim::RomWindowDevice> rom = nullptr)
        : window_test::Pc(cfg, std::move(rom)) {
        m.set_front_end(&guard);
    }
    // The fields of the windows a test leaves open are the test's to release, as an
    // application releases its own; those of a closed window are not looked for.
    ~Pc() {
        for (WindowNode* node = window_list_head; node != nullptr; node = node->next)
            if (node->window != nullptr) field_release(node->window->first_field);
        m.set_front_end(nullptr);
    }

    // Runs `hook` once, the next time the program waits on an empty buffer.
    void when_waiting(std::function<void()> hook) { guard.on_wait = std::move(hook); }

    // Every key of the script into the BIOS buffer (15 at most: the BIOS ring's size).
    void type(const std::string& script) {
        std::vector<host::ScriptKey> keys;
        host::KeyScriptError error;
        ASSERT_TRUE(host::parse_key_script(script, keys, error)) << error.message;
        for (const host::ScriptKey& key : keys) ASSERT_TRUE(m.type_key(key.key_word)) << "buffer full: " << script;
    }
    bool keys_left() const { return !m.key_buffer_empty(); }
};

// Runs `body`, failing the test instead of hanging when the keys run out.
template <class Body> void with_keys(Body body) {
    try {
        body();
    } catch (const KeysUsedUp&) {
        ADD_FAILURE() << "the code waited for a key the script did not type";
    }
}

}  // namespace forms_test
