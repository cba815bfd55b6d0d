#include "vestruma/command_line.hpp"

#include <gtest/gtest.h>

using vestruma::argtest;

TEST(Argtest, CutsAtTheFirstDoubleQuoteAndEndsWithABackslash)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Print /p ", "Print /p "},
        {"", ""},
        // "C:\Windows\" "list.txt" as split by the start-up: the closing backslash became a
        // literal quote, and the blank up to the next quote came along.
        {"C:\\Windows\" ", "C:\\Windows\\"},
        {"C:\\Windows\" list.txt", "C:\\Windows\\"},
        {"ab\"cd\"ef", "ab\\"},
        {"\"", "\\"},
        {std::string(5000, 'x') + "\"y", std::string(5000, 'x') + "\\"},
    };
    for (const auto& [arg, repaired] : cases) {
        std::string copy = "stale";
        argtest(copy, arg);
        EXPECT_EQ(copy, repaired) << arg;
    }
}
