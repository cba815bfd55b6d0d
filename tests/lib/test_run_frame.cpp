#include "lib/run_frame.hpp"
#include "support/captured_console.hpp"
#include "support/run_program.hpp"
#include "support/working_directory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using listtools::Failure;
using listtools::ListOutput;
using listtools::ToolFrame;
using testing_support::CapturedConsole;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

namespace {

constexpr auto credit = listtools::encode_credit("- a test tool");

Failure read_failure(std::string_view path)
{
    return {6, "cannot read " + std::string(path) + "\n"};
}

ToolFrame test_frame(std::span<const std::uint16_t> table)
{
    return {"test",        "Test v1.0 ",   table,           credit.check,    {7, "damaged\n"},
            {2, "open\n"}, {2, "write\n"}, {4, "rename\n"}, {8, "stdout\n"}, read_failure};
}

} // namespace

TEST(Credit, DecodesWhilePrintedAndDetectsAnyChange)
{
    std::string decoded;
    for (std::size_t k = 0; k < credit.table.size(); ++k)
        decoded += *listtools::decode_credit(credit.table[k], k);
    EXPECT_EQ(decoded, "- a test tool");
    EXPECT_TRUE(listtools::credit_intact(credit.table, credit.check));
    for (std::size_t k = 0; k < credit.table.size(); ++k) {
        auto changed = credit.table;
        changed[k] = static_cast<std::uint16_t>(changed[k] + 0x0101);
        EXPECT_FALSE(listtools::credit_intact(changed, credit.check)) << k;
    }
}

TEST(RunFrame, PrintsTheTitleLineThenRunsTheBody)
{
    CapturedConsole c;
    int code = listtools::run_frame(c.console(), test_frame(credit.table), [&] {
        c.console().out("work");
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(c.out(), "Test v1.0 - a test tool\n\nwork");
    EXPECT_EQ(c.err(), "");
}

TEST(RunFrame, StopsBeforeTheBodyWhenTheCreditWasChanged)
{
    CapturedConsole c;
    auto changed = credit.table;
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
    struct Case {
        std::function<void()> fail;
        int code;
        const char* err;
        const char* out;
    };
    const Case cases[] = {
        {[] {
             throw Failure{1, "bad\n", "usage\n"};
         },
         1, "bad\n", "usage\n"},
        {[] {
             throw Failure{1, "", "usage only\n"};
         },
         1, "", "usage only\n"},
        {[] { throw listtools::ReadError{"in.txt"}; }, 6, "cannot read in.txt\n", ""},
        {[] { throw listtools::WriteError{"test.tmp"}; }, 2, "write\n", ""},
        {[] { throw listtools::OutputOpenError{"test.tmp"}; }, 2, "open\n", ""},
        {[] { throw listtools::RenameError{"test.tmp"}; }, 4, "rename\n", ""},
    };
    for (const Case& k : cases) {
        CapturedConsole c;
        int code = listtools::run_frame(c.console(), test_frame(credit.table), [&] {
            k.fail();
            return 0;
        });
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(c.err(), k.err);
        EXPECT_EQ(c.out(), std::string("Test v1.0 - a test tool\n\n") + k.out);
    }
}

TEST(ListOutput, ReplacesTheResultListOnlyWhenComplete)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    dir.write("test.lst", "old\r\n");
    {
        ListOutput out("test");
        out.write("partial\n");
    }
    EXPECT_FALSE(dir.exists("test.tmp")) << "an unfinished pass leaves no temporary list";
    EXPECT_EQ(dir.read("test.lst"), "old\r\n");
    {
        ListOutput out("test");
        out.write("new\n");
        out.close();
    }
    listtools::replace_result_list("test");
    EXPECT_EQ(dir.read("test.lst"), "new\r\n");
    EXPECT_FALSE(dir.exists("test.tmp"));
}

TEST(ListOutput, TheRenameFailsWhenTheResultCannotBeRemoved)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    std::filesystem::create_directory(dir.path() / "test.lst");
    {
        ListOutput out("test");
        out.write("new\n");
        out.close();
    }
    EXPECT_THROW(listtools::replace_result_list("test"), listtools::RenameError);
    EXPECT_EQ(dir.read("test.tmp"), "new\r\n") << "the new result waits under the temporary name";
}

TEST(ListOutput, FailsToOpenWhereNoFileCanBeCreated)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    std::filesystem::create_directory(dir.path() / "test.tmp");
    EXPECT_THROW(ListOutput("test"), listtools::OutputOpenError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "test.tmp"));
}
