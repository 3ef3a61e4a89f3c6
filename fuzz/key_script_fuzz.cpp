// Any key script: the whole text parses as the same bytes fed one at a time do (a stream
// read as it arrives), and a refused script's error offset points at the '<' of the word
// it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<host::ScriptKey> whole;
    host::KeyScriptError whole_error;
    const bool whole_ok = host::parse_key_script(text, whole, whole_error);

    // Fed in two pieces split where the input's first byte says, as a pipe may deliver it.
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    host::KeyScriptParser parser;
    std::vector<host::ScriptKey> fed;
    host::KeyScriptError fed_error;
    bool fed_ok = true;
    for (size_t i = 0; i < size && fed_ok; ++i) {
        std::vector<host::ScriptKey> piece;
        fed_ok = parser.feed(text[i], piece, fed_error);
        fed.insert(fed.end(), piece.begin(), piece.end());
        if (i + 1 == split && fed_ok && fed.size() > whole.size()) std::abort();  // keys before they are complete
    }
    if (fed_ok) parser.finish(fed);
    if (fed_ok != whole_ok || fed != whole) std::abort();
    if (whole_ok) return 0;

    if (fed_error.offset != whole_error.offset || fed_error.message != whole_error.message) std::abort();
    const size_t at = whole_error.offset;
    if (at >= size || text[at] != '<') std::abort();
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) std::abort();
    const std::string word(text.substr(at, close - at + 1));
    if (whole_error.message.find(word + " at offset " + std::to_string(at)) == std::string::npos) std::abort();
    return 0;
}
