#include "lib/list_output.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using listtools::ListOutput;
using testing_support::TempDir;

namespace {

// Runs a body in a fresh current directory.
struct InTempDir {
    TempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    InTempDir() { std::filesystem::current_path(dir.path()); }
    ~InTempDir() { std::filesystem::current_path(before); }
};

} // namespace

TEST(ListOutput, ReplacesTheResultListOnlyWhenComplete)
{
    InTempDir here;
    here.dir.write("test.lst", "old\r\n");
    {
        ListOutput out("test");
        out.write("partial\n");
    }
    EXPECT_FALSE(here.dir.exists("test.tmp")) << "an unfinished pass leaves no temporary list";
    EXPECT_EQ(here.dir.read("test.lst"), "old\r\n");
    {
        ListOutput out("test");
        out.write("new\n");
        out.close();
    }
    listtools::replace_result_list("test");
    EXPECT_EQ(here.dir.read("test.lst"), "new\r\n");
    EXPECT_FALSE(here.dir.exists("test.tmp"));
}

TEST(ListOutput, TheRenameFailsWhenTheResultCannotBeRemoved)
{
    InTempDir here;
    std::filesystem::create_directory(here.dir.path() / "test.lst");
    {
        ListOutput out("test");
        out.write("new\n");
        out.close();
    }
    EXPECT_THROW(listtools::replace_result_list("test"), listtools::RenameError);
    EXPECT_EQ(here.dir.read("test.tmp"), "new\r\n")
        << "the new result waits under the temporary name";
}

TEST(ListOutput, FailsToOpenWhereNoFileCanBeCreated)
{
    InTempDir here;
    std::filesystem::create_directory(here.dir.path() / "test.tmp");
    EXPECT_THROW(ListOutput("test"), listtools::OutputOpenError);
    EXPECT_TRUE(std::filesystem::is_directory(here.dir.path() / "test.tmp"));
}
