/*
 * Runs no_drive on paths with and without a drive and compares the string it edits in place.
 */
#include "lib/no_drive.hpp"

#include <gtest/gtest.h>

TEST(NoDrive, RemovesTheDrivePart)
{
    // A backslash right after the removed colon goes too, but a leading one without a drive stays.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\A\\B\n", "A\\B\n"},         {"C:A\\B\n", "A\\B\n"},
        {"\\A\\B\n", "\\A\\B\n"},         {":\n", "\n"},
        {"\"C:\\A\\B\"", "A\\B\""},       {"C:\\DIR\\A:B", "B"},
        {"C:\\DIR\\D:\\X", "DIR\\D:\\X"}, {"C:\\", ""},
        {"FILE.TXT", "FILE.TXT"},
    };
    for (auto [in, out] : cases) {
        std::string path = in;
        listtools::no_drive(path);
        EXPECT_EQ(path, out) << in;
    }
}
