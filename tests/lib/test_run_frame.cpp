/*
 * Runs small bodies inside run_frame, with a captured console in place of the real streams. The
 * frame checks the credit table, prints the title line and calls the body, then passes on its
 * return value or turns an exception into text and an exit code. The ToolFrame supplies the texts
 * and codes, so the tests can tell from the result which of its entries was used.
 */
#include "lib/run_frame.hpp"

#include "lib/credit_text.hpp"
#include "lib/list_output.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"
#include "support/captured_console.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

using listtools::Failure;
using listtools::ToolFrame;
using testing_support::CapturedConsole;

namespace {

constexpr auto credit = listtools::encode_credit("- a test tool");

// The frame calls this with the path from the exception, so the message can name the file that
// failed.
Failure read_failure(std::string_view path)
{
    return {6, "cannot read " + std::string(path) + "\n"};
}

Failure copy_failure(std::string_view path)
{
    return {2, "cannot copy " + std::string(path) + "\n"};
}

// The table is a parameter while the check value stays that of the untouched credit, so a test can
// pass in an altered table. Several failures share a code, such as 2 for open and write, and are
// told apart by their text.
ToolFrame test_frame(std::span<const std::uint16_t> table)
{
    return {.stem = "test",
            .title = "Test v1.0 ",
            .credit = table,
            .credit_check = credit.check,
            .damaged = {7, "damaged\n"},
            .open_failure = {2, "open\n"},
            .write_failure = {2, "write\n"},
            .rename_failure = {4, "rename\n"},
            .output_failure = {8, "stdout\n"},
            .temporary_list_replaced = {4, "replaced\n"},
            .not_on_disk = {2, "not on disk\n"},
            .out_of_memory = {9, "memory\n"},
            .read_failure = read_failure,
            .copy_failure = copy_failure,
            .lock_wait_notice = "waiting\n",
            .no_lock_notice = "no lock\n"};
}

} // namespace

TEST(RunFrame, PrintsTheTitleLineThenRunsTheBody)
{
    CapturedConsole c;
    int code = listtools::run_frame(c.console(), test_frame(credit.table), [&] {
        c.console().out("work");
        return 0;
    });
    EXPECT_EQ(code, 0);
    // The title ends in a space and the decoded credit follows directly; a blank line then
    // separates them from the body's output.
    EXPECT_EQ(c.out(), "Test v1.0 - a test tool\n\nwork");
    EXPECT_EQ(c.err(), "");
}

TEST(RunFrame, StopsBeforeTheBodyWhenTheCreditWasChanged)
{
    CapturedConsole c;
    auto changed = credit.table;
    // One flipped bit in the third entry is enough, as the check value still belongs to the
    // original table.
    changed[2] ^= 0x0100;
    bool ran = false;
    int code = listtools::run_frame(c.console(), test_frame(changed), [&] {
        ran = true;
        return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.err(), "damaged\n");
}

TEST(RunFrame, TurnsEveryFailureIntoItsMessageAndCode)
{
    // Pairs a function that throws with the exit code, the error text and the output expected
    // after the title.
    struct Case {
        std::function<void()> fail;
        int code;
        const char* err;
        const char* out;
    };
    const Case cases[] = {
        {[] {
             // A Failure brings its own code and texts: the second goes to standard error, the
             // third to standard output.
             throw Failure{1, "bad\n", "usage\n"};
         },
         1, "bad\n", "usage\n"},
        {[] {
             // An empty error text must leave standard error empty, without even a line feed.
             throw Failure{1, "", "usage only\n"};
         },
         1, "", "usage only\n"},
        {[] { throw listtools::ReadError{"in.txt"}; }, 6, "cannot read in.txt\n", ""},
        {[] { throw listtools::WriteError{}; }, 2, "write\n", ""},
        {[] { throw listtools::OutputOpenError{}; }, 2, "open\n", ""},
        {[] { throw listtools::RenameError{}; }, 4, "rename\n", ""},
        {[] { throw listtools::TemporaryListReplaced{}; }, 4, "replaced\n", ""},
        {[] { throw listtools::ListNotOnDisk{}; }, 2, "not on disk\n", ""},
        {[] { throw listtools::CopyError{"/dev/stdin"}; }, 2, "cannot copy /dev/stdin\n", ""},
        {[] { throw std::bad_alloc(); }, 9, "memory\n", ""},
        {[] {
             // This is the error std::thread gives when no thread can be started; the frame
             // reports it like exhausted memory.
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         9, "memory\n", ""},
        {[] { throw std::length_error("too long"); }, 9, "memory\n", ""},
    };
    for (const Case& k : cases) {
        CapturedConsole c;
        int code = listtools::run_frame(c.console(), test_frame(credit.table), [&] {
            // Each case throws here, so the 0 below is never returned and the code comes from the
            // frame.
            k.fail();
            return 0;
        });
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(c.err(), k.err);
        // The body fails after the title was printed, so the title stands before any usage text.
        EXPECT_EQ(c.out(), std::string("Test v1.0 - a test tool\n\n") + k.out);
    }
}
