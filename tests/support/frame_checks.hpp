// What every tool's run frame must do, checked for the tool's own frame.
#pragma once

#include "lib/run_frame.hpp"
#include "support/captured_console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// With one word of the encoded credit changed the run stops after the title, before its body,
// with `damaged` on standard error and exit code 7.
inline void expect_a_changed_credit_to_stop_the_run(listtools::ToolFrame frame,
                                                    const std::string& title,
                                                    const std::string& damaged)
{
    std::vector<std::uint16_t> changed(frame.credit.begin(), frame.credit.end());
    changed[3] ^= 0x0100;
    frame.credit = changed;
    CapturedConsole c;
    bool ran = false;
    int code = listtools::run_frame(c.console(), frame, [&] {
        ran = true;
        return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.err(), damaged);
    EXPECT_EQ(c.out().substr(0, title.size()), title);
}

} // namespace testing_support
