#include "vestruma/messages.hpp"
#include "vestruma/vestruma.hpp"

#include "support/captured_console.hpp"
#include "support/run_program.hpp"
#include "support/working_directory.hpp"

#include <gtest/gtest.h>

using testing_support::CapturedConsole;
using testing_support::TempDir;

TEST(VestrumaRun, AReadErrorEndsTheRunWithoutAResult)
{
    TempDir dir;
    dir.write("vestruma.lst", "previous\r\n");
    testing_support::ScopedWorkingDirectory in_dir(dir.path());
    CapturedConsole c;
    const std::vector<std::string> args = {"T", "/proc/self/mem"};
    int code = vestruma::run(args, c.console());

    EXPECT_EQ(code, 6);
    EXPECT_EQ(c.err(), "  ERROR: Cannot read file \"/proc/self/mem\"!\n");
    EXPECT_FALSE(dir.exists("vestruma.tmp"));
    EXPECT_EQ(dir.read("vestruma.lst"), "previous\r\n");
}

TEST(VestrumaRun, AChangedCreditStopsTheRunBeforeTheParameters)
{
    auto changed = vestruma::credit.table;
    changed[3] ^= 0x0100;
    listtools::ToolFrame frame = vestruma::frame;
    frame.credit = changed;
    CapturedConsole c;
    bool ran = false;
    int code = listtools::run_frame(c.console(), frame, [&] {
        ran = true;
        return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.err(), "  ERROR: Program file damaged!\n");
}
