/*
 * Feeds split_path whole lines and checks the components it puts in the slots and the count it
 * hands back through its last argument. The table fixes both for quoted, drive-relative, doubled
 * and over-long input. A separate test covers the empty line, which has no count of its own to
 * expect.
 */
#include "morival/split_path.hpp"

#include <gtest/gtest.h>

#include <vector>

using morival::Slots;
using morival::split_path;

namespace {

std::string components(int n)
{
    std::string path = "C:";
    for (int k = 1; k <= n; ++k)
        path += "\\D" + std::to_string(k);
    return path + "\n";
}

std::vector<std::string> names(int n)
{
    std::vector<std::string> all;
    for (int k = 1; k <= n; ++k)
        all.push_back("D" + std::to_string(k));
    return all;
}

} // namespace

TEST(SplitPath, CutsALineIntoComponents)
{
    struct Case {
        std::string line;
        std::vector<std::string> slots; // the filled slots; every later one is empty
        int count;
    };
    const std::string long_name(300, 'A');
    // Slots and count are checked apart because they can differ. A closing backslash counts an
    // empty component only when a line feed follows (2 against 1), and from 31 components on the
    // count stays at 30 while D31 is still listed as a filled slot.
    const Case cases[] = {
        {"C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE\n", {"PROGRA~1", "ACCESS~1", "WORDPAD.EXE"}, 3},
        {"C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE", {"PROGRA~1", "ACCESS~1", "WORDPAD.EXE"}, 3},
        {"C:\\DIR\\\n", {"DIR"}, 2},
        {"C:\\DIR\\", {"DIR"}, 1},
        {"C:\\\n", {}, 1},
        {"C:\n", {}, 1},
        {"\n", {}, 0},
        {"FILE.TXT", {}, 0},
        {"C:A\\B.TXT\n", {"A", "B.TXT"}, 2},
        {"A\\B.TXT\n", {"B.TXT"}, 1},
        {"\\PROGRA~1\\X.TXT\n", {"PROGRA~1", "X.TXT"}, 2},
        {"\"C:\\A\\B.TXT\"\n", {"A", "B.TXT"}, 2},
        {"C:\\A\\\\B\n", {"A", "", "B"}, 3},
        {"C:\\" + long_name + "\\B.TXT\n", {long_name.substr(0, 256), "B.TXT"}, 2},
        {components(30), names(30), 30},
        {components(31), names(31), 30},
        {components(40), names(31), 30},
    };
    for (const Case& c : cases) {
        Slots slots;
        // Starts at a value no case expects, so a count left unwritten fails.
        int count = -1;
        split_path(c.line, slots, count);
        EXPECT_EQ(count, c.count) << c.line;
        for (std::size_t k = 0; k < morival::slot_count; ++k)
            EXPECT_EQ(slots[k], k < c.slots.size() ? c.slots[k] : "") << c.line << " slot " << k;
    }
}

TEST(SplitPath, AnEmptyLineLeavesTheCountAsItWas)
{
    Slots slots;
    int count = 17;
    split_path("", slots, count);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(slots[0], "");
}
