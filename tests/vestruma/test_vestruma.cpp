/*
 * Runs vestruma inside the test process to check two early ends: a read that fails after the file
 * test has passed, and a frame whose credit no longer matches.
 */
#include "vestruma/messages.hpp"
#include "vestruma/vestruma.hpp"

#include "support/captured_console.hpp"
#include "support/frame_checks.hpp"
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
    // On Linux /proc/self/mem opens but cannot be read from its start, so it passes the file test
    // as file 2 and fails only while lines are being joined.
    const std::vector<std::string> args = {"T", "/proc/self/mem"};
    int code = vestruma::run(args, c.console());

    EXPECT_EQ(code, 6);
    EXPECT_EQ(c.err(), "  ERROR: Cannot read file \"/proc/self/mem\"!\n");
    EXPECT_FALSE(dir.exists("vestruma.tmp"));
    EXPECT_EQ(dir.read("vestruma.lst"), "previous\r\n");
}

TEST(VestrumaRun, AChangedCreditStopsTheRunBeforeTheParameters)
{
    testing_support::expect_a_changed_credit_to_stop_the_run(vestruma::frame, "Vestruma v1.0 ",
                                                             "  ERROR: Program file damaged!\n");
}
