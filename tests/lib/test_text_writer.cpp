#include "lib/text_writer.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <span>
#include <string>

using listtools::TextWriter;
using testing_support::TempDir;

TEST(TextWriter, WritesLineFeedsAsCrLf)
{
    TempDir dir;
    std::string path = (dir.path() / "out.tmp").string();
    auto out = TextWriter::create(path);
    ASSERT_TRUE(out.has_value());
    std::string big(300000, 'q');
    out->write("A\nB");
    out->write("\n\n");
    out->write(big + "\n");
    out->write_line("C", big, "D");
    out->write_line("");
    out->close();
    EXPECT_EQ(dir.read("out.tmp"), "A\r\nB\r\n\r\n" + big + "\r\nC" + big + "D\r\n\r\n");
}

TEST(TextWriter, KeepsTheOrderOfEveryKindOfWriteOverManyBlocks)
{
    // The blocks go to the file behind the filling of the next: lines, stretches longer than a
    // block and lines put together in place must still arrive in the order written, with
    // stretches of up to three blocks and of up to ten; and so when every block is written on
    // the caller's thread.
    const struct {
        bool large;
        bool on_callers_thread;
    } runs[] = {{false, false}, {true, false}, {false, true}};
    for (auto [large, on_callers_thread] : runs) {
        SCOPED_TRACE(
            std::string(large ? "stretches of up to ten blocks" : "stretches of up to three") +
            (on_callers_thread ? ", on the caller's thread" : ""));
        TempDir dir;
        auto out = TextWriter::create((dir.path() / "out.tmp").string());
        ASSERT_TRUE(out.has_value());
        if (on_callers_thread)
            out->write_on_callers_thread();
        const std::size_t longest = large ? 2500000 : 700000;
        std::mt19937 random(3);
        std::string expected;
        while (expected.size() < (large ? 12u << 20 : 6u << 20)) {
            std::string text(random() % 3 == 0 ? random() % longest : random() % 90,
                             static_cast<char>('a' + random() % 26));
            switch (random() % 4) {
            case 0:
                out->write(text + "\n");
                break;
            case 1:
                out->write_crlf_lines(text + "\r\n", 1);
                break;
            case 2: {
                if (text.size() + 2 > 1000)
                    text.resize(998);
                std::span<char> room = out->room();
                char* at = listtools::copy_piece(room.data(), text);
                at[0] = '\r';
                at[1] = '\n';
                out->placed(at + 2, 1);
                break;
            }
            default:
                out->write_line(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
            }
            expected += text + "\r\n";
        }
        out->close();
        EXPECT_EQ(out->lines_written(),
                  static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '\n')));
        EXPECT_TRUE(dir.read("out.tmp") == expected);
    }
}

TEST(TextWriter, AWriteThatFailsIsReportedWhateverBlockItWas)
{
    // Under a file-size limit of 1 MiB the write that crosses it fails, blocks after the first
    // one being written behind the filling of the next, in lines shorter and longer than a block.
    struct Limit {
        rlimit saved{};
        Limit()
        {
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limit{1 << 20, saved.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~Limit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    };
    TempDir dir;
    for (std::size_t line : {std::size_t{40}, std::size_t{400000}, std::size_t{1500000}}) {
        auto out = TextWriter::create((dir.path() / "out.tmp").string());
        ASSERT_TRUE(out.has_value());
        Limit limit;
        EXPECT_THROW(
            {
                for (int k = 0; k < (3 << 20) / static_cast<int>(line); ++k)
                    out->write_line(std::string(line, 'x'));
                out->close();
            },
            listtools::WriteError)
            << line;
    }
}

TEST(TextWriter, CreatesFreshWithoutFollowingALink)
{
    TempDir dir;
    dir.write("other.txt", "keep me");
    dir.write("left.tmp", "left over from an earlier run");
    std::filesystem::create_symlink(dir.path() / "other.txt", dir.path() / "link.tmp");
    std::filesystem::create_hard_link(dir.path() / "other.txt", dir.path() / "hard.tmp");
    for (const char* name : {"left.tmp", "link.tmp", "hard.tmp"}) {
        auto out = TextWriter::create((dir.path() / name).string());
        ASSERT_TRUE(out.has_value()) << name;
        out->write("new\n");
        out->close();
        EXPECT_EQ(dir.read(name), "new\r\n") << name;
    }
    EXPECT_EQ(dir.read("other.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "link.tmp"));
}
