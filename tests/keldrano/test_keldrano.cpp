/*
 * Runs keldrano's two later passes, duplicate removal and reversal, without the program around
 * them. Each case fills a directory of its own, runs one pass inside the run frame in a child
 * process, then checks the exit code, both output streams and the files left behind. A last test
 * checks how the frame reacts to a changed credit.
 */
#include "keldrano/keldrano.hpp"
#include "keldrano/messages.hpp"
#include "support/frame_checks.hpp"
#include "support/program_case.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using testing_support::crlf;
using testing_support::RunLimits;
using testing_support::TempDir;

namespace {

const std::string title = "Keldrano v1.0 - list file editor\n\n";

// Runs `body` inside keldrano's run frame in a child process of its own.
testing_support::ProgramRun in_frame(const listtools::ToolFrame& frame, void (*body)(),
                                     const TempDir& dir, const RunLimits& limits = {})
{
    return testing_support::run_in_child(
        [&] {
            listtools::Console console = listtools::Console::standard();
            return listtools::run_frame(console, frame, [&] {
                // A pass returns nothing, so 0 stands for one that came back; the codes 2 and 3
                // expected below belong to passes that did not.
                body();
                return 0;
            });
        },
        dir.path(), limits);
}

} // namespace

TEST(LaterPasses, ReplaceTheResultListOrLeaveItAsItWas)
{
    struct Case {
        const char* name;
        void (*pass)();
        std::optional<std::string> lst; // keldrano.lst before the pass; empty: a directory
        std::vector<std::string> directories;
        // The two rows with a limit of 5 rely on a pass that would write more: 8 bytes without the
        // repeats, 9 reversed.
        RunLimits limits;
        int code;
        std::string err;
        std::optional<std::string> lst_after;
    };
    using keldrano::duplicate_removal_pass;
    using keldrano::reverse_pass;
    // Here a repeats A, and the last empty line repeats the first, so duplicate removal keeps
    // three lines. Reversal drops both empty lines but keeps a and A.
    const std::string list = crlf({"A", "", "b", "a", ""});
    const std::string not_found = "  ERROR: File \"keldrano.lst\" not found! \n";
    const std::string cannot_open = "\n  ERROR: Cannot open output file. \n";
    const std::string cannot_write = "\n  ERROR: Cannot write output file. \n";
    // clang-format off
    const Case cases[] = {
        {"duplicates removed", duplicate_removal_pass, list, {}, {}, 0, "", crlf({"A", "", "b"})},
        {"reversed", reverse_pass, list, {}, {}, 0, "", crlf({"a", "b", "A"})},
        {"no result list", duplicate_removal_pass, std::nullopt, {}, {}, 3, not_found, {}},
        {"no result list to reverse", reverse_pass, std::nullopt, {}, {}, 3, not_found, {}},
        {"result list is a directory", reverse_pass, std::nullopt, {"keldrano.lst"}, {}, 3, not_found, {}},
        {"temporary list cannot be opened", duplicate_removal_pass, list, {"keldrano.tmp"}, {}, 2, cannot_open, list},
        {"temporary list cannot be opened to reverse", reverse_pass, list, {"keldrano.tmp"}, {}, 2, cannot_open, list},
        {"temporary list cannot be written", duplicate_removal_pass, list, {}, {5}, 2, cannot_write, list},
        {"temporary list cannot be written to reverse", reverse_pass, list, {}, {5}, 2, cannot_write, list},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.lst)
            dir.write("keldrano.lst", *c.lst);
        // A directory that holds a list's name makes opening that list fail, without any change of
        // permissions.
        for (const std::string& d : c.directories)
            std::filesystem::create_directory(dir.path() / d);
        testing_support::ProgramRun run = in_frame(keldrano::frame, c.pass, dir, c.limits);
        EXPECT_EQ(run.exit_code, c.code);
        EXPECT_EQ(run.err, c.err);
        // The title stands alone even after success, as the final message does not come from a
        // pass.
        EXPECT_EQ(run.out, title);
        if (c.lst_after) {
            EXPECT_EQ(dir.read("keldrano.lst"), *c.lst_after);
        }
        // Where a case made directories, keldrano.tmp may be one of them and stay.
        if (c.directories.empty()) {
            EXPECT_FALSE(dir.exists("keldrano.tmp"));
        }
    }
}

TEST(KeldranoFrame, StopsWhenTheCreditWasChanged)
{
    testing_support::expect_a_changed_credit_to_stop_the_run(keldrano::frame, "Keldrano v1.0 ",
                                                             "  ERROR: Program file damaged!\n");
}
