#include "vestruma/messages.hpp"
#include "vestruma/vestruma.hpp"

#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using testing_support::TempDir;

namespace {

// Console streams in temporary files, read back whole.
struct ConsoleFiles {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    listtools::Console console{out, err, false};
    ~ConsoleFiles()
    {
        std::fclose(out);
        std::fclose(err);
    }
    static std::string contents(std::FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        char block[4096];
        while (std::size_t got = std::fread(block, 1, sizeof block, f))
            text.append(block, got);
        return text;
    }
};

} // namespace

TEST(VestrumaRun, AReadErrorEndsTheRunWithoutAResult)
{
    TempDir dir;
    dir.write("vestruma.lst", "previous\r\n");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ConsoleFiles c;
    const std::vector<std::string> args = {"T", "/proc/self/mem"};
    int code = vestruma::run(args, c.console);
    std::filesystem::current_path(before);

    EXPECT_EQ(code, 6);
    EXPECT_EQ(ConsoleFiles::contents(c.err), "  ERROR: Cannot read file \"/proc/self/mem\"!\n");
    EXPECT_FALSE(dir.exists("vestruma.tmp"));
    EXPECT_EQ(dir.read("vestruma.lst"), "previous\r\n");
}

TEST(VestrumaRun, AChangedCreditStopsTheRunBeforeTheParameters)
{
    auto changed = vestruma::credit.table;
    changed[3] ^= 0x0100;
    listtools::ToolFrame frame = vestruma::frame;
    frame.credit = changed;
    ConsoleFiles c;
    bool ran = false;
    int code = listtools::run_frame(c.console, frame, [&] {
        ran = true;
        return 0;
    });
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ConsoleFiles::contents(c.err), "  ERROR: Program file damaged!\n");
}
