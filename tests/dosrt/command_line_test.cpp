// The argument vector from a DOS command tail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosrt/command_line.h"

namespace {

std::vector<std::string> split(const std::string& tail) {
    std::string copy = tail;
    char* argv[dosrt::ARGUMENTS_MAX];
    const int n = dosrt::split_command_tail(copy.data(), argv);
    return std::vector<std::string>(argv, argv + n);
}

TEST(CommandTail, WordsSplitAtBlanksUpToTheCarriageReturn) {
    const struct {
        std::string tail;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"\r", {}},
        {" -s new.rom\r", {"-s", "new.rom"}},
        {"\t a \t b\r ignored", {"a", "b"}},
        {" /S/V x.rom   \r", {"/S/V", "x.rom"}},
        {"one", {"one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(split(c.tail), c.words);
    }
}

TEST(CommandTail, AtMostTheWordsATailCanHold) {
    std::string tail;
    for (int i = 0; i < dosrt::COMMAND_TAIL_BYTES / 2; ++i) tail += " x";
    EXPECT_EQ(split(tail).size(), size_t(dosrt::COMMAND_TAIL_BYTES / 2));
}

}  // namespace
