/*
 * Checks the name line_to_8_3 takes from the first 12 columns of a line, for entries, headers and
 * lines too short to hold both fields.
 */
#include "morival/line_to_8_3.hpp"

#include <gtest/gtest.h>

TEST(LineTo83, BuildsNameDotExtensionFromTheShortNameColumns)
{
    // Without a blank the base runs through all 12 columns, so ABCDEFGHIJKL is followed by its own
    // last three, JKL.
    const std::pair<const char*, const char*> cases[] = {
        {"AUTOEXEC BAT           123  01.05.03  12:02 AUTOEXEC.BAT\n", "AUTOEXEC.BAT"},
        {"WINDOWS               <DIR>  01.05.03  12:00 Windows\n", "WINDOWS"},
        {"README   TX             12  01.05.03  12:00 Readme.tx\n", "README.TX"},
        {" Directory of C:\\Program Files\n", ""},
        {"", ""},
        {"\n", "\n"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL.JKL"},
        {"AB\n", "AB\n.AB\n"},
        {"A B", "A.A"}, // the extension is the last three of the first 12 characters
    };
    for (auto [line, name] : cases) {
        // Shows that old content is replaced, even when the line gives an empty name.
        std::string result = "stale";
        morival::line_to_8_3(result, line);
        EXPECT_EQ(result, name) << line;
    }
}
