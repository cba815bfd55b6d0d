/*
 * Checks how three pieces are joined into one line that ends in a line feed, through both forms of
 * combistring: the plain one and the one that takes a file count. A single table serves both, and
 * the optional count in each row picks the form to call.
 */
#include "lib/combistring.hpp"

#include <gtest/gtest.h>

#include <optional>

using listtools::combistring;

TEST(Combistring, JoinsPiecesIntoOneLine)
{
    struct Case {
        const char* s1;
        const char* s2;
        const char* s3;
        std::optional<int> filecount; // empty: the list editor form
        const char* joined;
    };
    // With a count, the result is a bare line feed when exactly that many pieces consist of a line
    // feed alone. An empty string does not count as such a piece: two of them around " - " with a
    // count of 2 still give the text.
    const Case cases[] = {
        {"A\n", "B\n", "C\n", std::nullopt, "ABC\n"},
        {"A", "B", "C", std::nullopt, "ABC\n"},
        {"\"", "C:\\DIR\\X\n", "", std::nullopt, "\"C:\\DIR\\X\n"},
        {"\"", "C:\\DIR\\X\n", "\"", std::nullopt, "\"C:\\DIR\\X\"\n"},
        {"C:\\DIR\\X\n", "\"", "", std::nullopt, "C:\\DIR\\X\"\n"},
        {"\n", "", "", std::nullopt, "\n"},
        {"", "", "", std::nullopt, "\n"},
        {"A\n\n", "", "", std::nullopt, "A\n"},   // piece 2 empty: piece 1 loses a second one
        {"A\nB", "", "", std::nullopt, "A\nB\n"}, // line feeds inside stay
        {"\n", "\n", "X", std::nullopt, "\n"},    // two empty lines
        {"Print /p ", "\n", "", 1, "\n"},
        {"Print /p ", "C:\\Windows\\Info.txt\n", "", 1, "Print /p C:\\Windows\\Info.txt\n"},
        {"\n", "B\n", "", 2, "B\n"},
        {"\n", "\n", "", 2, "\n"},
        {"", "", "", 2, "\n"},
        {"", " - ", "", 2, " - \n"},
        {"\n", "A", "\n", 1, "A\n"}, // two empty pieces do not pass a test of one
        {"A\n", " - ", "\n", 2, "A - \n"},
    };
    for (const Case& c : cases) {
        // Old text in the output shows that the join replaces it and does not append.
        std::string out = "stale";
        if (c.filecount)
            combistring(out, c.s1, c.s2, c.s3, *c.filecount);
        else
            combistring(out, c.s1, c.s2, c.s3);
        EXPECT_EQ(out, c.joined) << c.s1 << "|" << c.s2 << "|" << c.s3;
    }
}
