/*
 * Checks that up_to_ctrl_z returns the bytes before the first Ctrl-Z, or the whole text if it has
 * none, with one thread and with three.
 */
#include "morival/ctrl_z_search.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(CtrlZSearch, TheDataEndsAtTheFirstCtrlZOfAnyPart)
{
    // 4 << 20 is 4194304 bytes; far is 5 longer, so a Ctrl-Z after it falls in the second part.
    const std::size_t part = std::size_t{4} << 20;
    const std::string far(part + 5, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t size;
    };
    // clang-format off
    const Case cases[] = {
        {"empty",                           "",                               0},
        {"no Ctrl-Z",                       "A\r\nB\r\n",                     6},
        {"a Ctrl-Z first",                  "\x1A" "A\r\n",                   0},
        {"two in one part",                 "AB\x1A" "C\x1A",                 2},
        {"the first in the second part",    far + "\x1A" "A",                 far.size()},
        {"one on each side of a boundary",  far.substr(0, part - 1) + "\x1A" "B\x1A", part - 1},
    };
    // clang-format on
    for (unsigned threads : {1u, 3u}) {
        morival::Workers workers(threads);
        // In the boundary case the Ctrl-Zs stand at part - 1 and part + 1; the later one must not
        // win, whichever thread finishes first.
        for (const Case& c : cases)
            EXPECT_EQ(morival::up_to_ctrl_z(c.bytes, workers),
                      std::string_view(c.bytes).substr(0, c.size))
                << c.name << ", " << threads << " threads";
    }
}
