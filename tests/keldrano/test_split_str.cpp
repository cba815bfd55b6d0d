/*
 * Checks how a path is cut into its successive levels, each piece being a longer prefix of the
 * line. The first test collects what split_loop hands to its callback; the second calls split_str
 * directly and follows the position it carries from one call to the next.
 */
#include "keldrano/split_str.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> pieces(const std::string& finished)
{
    std::vector<std::string> written;
    std::string piece;
    // The callback gets a view, and emplace_back makes a string of it, so the collected pieces do
    // not change when piece is filled again.
    keldrano::split_loop(finished + "\n", piece,
                         [&](std::string_view p) { written.emplace_back(p); });
    return written;
}

} // namespace

TEST(SplitLoop, WritesEveryLevelThenTheLine)
{
    using Pieces = std::vector<std::string>;
    // Lines and pieces without their line feeds; a drive piece holds two lines.
    const std::pair<std::string, Pieces> cases[] = {
        {"C:\\DIR\\SUB\\FILE.TXT",
         {"C:\nC:\\\n", "C:\\\n", "C:\\DIR\n", "C:\\DIR\\SUB\n", "C:\\DIR\\SUB\\FILE.TXT\n"}},
        {"C:\\DIR\\", {"C:\nC:\\\n", "C:\\\n", "C:\\DIR\n"}},
        {"C:\\", {"C:\nC:\\\n", "C:\\\n"}},
        {"C:", {"C:\nC:\\\n"}},
        {"C:DIR\\FILE", {"C:\nC:\\\n", "C:DIR\n", "C:DIR\\FILE\n"}},
        {"\\AB\\X", {"\\\n", "\\AB\\\n", "\\AB\\X\n"}},
        {"\\ABC\\X", {"\\\n", "\\ABC\n", "\\ABC\\X\n"}},
        {"DIR\\F", {"DIR\\\n", "DIR\\F\n"}},
        {"DIRS\\F", {"DIRS\n", "DIRS\\F\n"}},
        {"AB:C", {"AB:\nAB:\\\n", "AB:C\n"}},
        {"FILE.TXT:STREAM", {"FILE.TXT\n", "FILE.TXT:STREAM\n"}},
        {"FILE.TXT", {"FILE.TXT\n"}},
        {"", {}},
        {"\\\\SRV\\SHARE\\F",
         {"\\\n", "\\\\\n", "\\\\SRV\n", "\\\\SRV\\SHARE\n", "\\\\SRV\\SHARE\\F\n"}},
        {"\\\\S\\X", {"\\\n", "\\\\\n", "\\\\S\\\n", "\\\\S\\X\n"}},
    };
    for (const auto& [line, written] : cases)
        EXPECT_EQ(pieces(line), written) << line;
}

TEST(SplitStr, HandsBackThePositionBehindTheSeparator)
{
    const std::string line = "C:\\DIR\\F\n";
    std::string piece;
    // Position 3 is just behind C:\, so the search meets the backslash at index 6 and leaves j at
    // 7. The second call finds no separator, yields the whole line and leaves j at 10, which no
    // separator in this 9-byte line could give.
    std::size_t j = 3;
    keldrano::split_str(piece, line, j);
    EXPECT_EQ(piece, "C:\\DIR\n");
    EXPECT_EQ(j, 7u);
    keldrano::split_str(piece, line, j);
    EXPECT_EQ(piece, line);
    EXPECT_EQ(j, line.size() + 1);
}
