#include "lib/list_output.hpp"
#include "support/run_program.hpp"
#include "support/working_directory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using listtools::ListOutput;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;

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
    listtools::WrittenList written;
    {
        ListOutput out("test");
        out.write("new\n");
        written = out.close();
    }
    listtools::replace_result_list("test", written);
    EXPECT_EQ(dir.read("test.lst"), "new\r\n");
    EXPECT_FALSE(dir.exists("test.tmp"));
}

TEST(ListOutput, TheRenameFailsWhenTheResultCannotBeRemoved)
{
    TempDir dir;
    ScopedWorkingDirectory in_dir(dir.path());
    std::filesystem::create_directory(dir.path() / "test.lst");
    listtools::WrittenList written;
    {
        ListOutput out("test");
        out.write("new\n");
        written = out.close();
    }
    EXPECT_THROW(listtools::replace_result_list("test", written), listtools::RenameError);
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
