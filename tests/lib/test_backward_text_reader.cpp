/*
 * Checks a reader that delivers the lines of a file from last to first, taking the file in blocks
 * of a given size. Literal cases pin the rules for CR, Ctrl-Z and missing line ends; random input
 * is then compared with the forward reader's lines in reverse. Both tests run several block sizes,
 * since the lines must not depend on where a block happens to end.
 */
#include "lib/backward_text_reader.hpp"
#include "lib/text_reader.hpp"
#include "support/random_text.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using listtools::BackwardTextReader;
using testing_support::TempDir;

namespace {

std::vector<std::string> read_backward(const std::string& bytes, std::size_t block)
{
    TempDir dir;
    dir.write("in.txt", bytes);
    auto in = BackwardTextReader::open((dir.path() / "in.txt").string(), block);
    EXPECT_TRUE(in.has_value());
    std::vector<std::string> lines;
    std::string line;
    while (in->read_line(line))
        lines.push_back(line);
    // After the loop the string still holds the last line delivered, which is the first line of
    // the file, or nothing if no line was found.
    EXPECT_EQ(line, lines.empty() ? "" : lines.back())
        << "a read that finds nothing keeps the line";
    // Having reached the start, the reader must keep reporting the end when it is asked again.
    EXPECT_FALSE(in->read_line(line));
    return lines;
}

// The same file read forwards in whole lines, last line first.
std::vector<std::string> forward_reversed(const std::string& bytes)
{
    TempDir dir;
    dir.write("in.txt", bytes);
    auto in = listtools::TextReader::open((dir.path() / "in.txt").string());
    std::vector<std::string> lines;
    std::string line;
    while (in->read_line(line, listtools::whole_lines))
        lines.push_back(line);
    std::reverse(lines.begin(), lines.end());
    return lines;
}

} // namespace

// The first Ctrl-Z ends the text even though the reader comes from behind: with one after B and
// another after C, only B and A are delivered. CRs are dropped, and those left alone at the end
// make no line.
TEST(BackwardTextReader, DeliversWholeLinesLastToFirstByTheTextRules)
{
    using Lines = std::vector<std::string>;
    const std::string long_line(20000, 'y');
    // clang-format off
    const std::pair<std::string, Lines> cases[] = {
        {"A\r\nB\r\n", {"B\n", "A\n"}},
        {"A\nB", {"B", "A\n"}},
        {"", {}},
        {"\n\n", {"\n", "\n"}},
        {"A\rB\r\n\r", {"AB\n"}},
        {"\r\r", {}},
        {"A\nB\n\x1A" "C\n\x1A" "D\n", {"B\n", "A\n"}},
        {"\x1A" "A\n", {}},
        {"A\n" + long_line + "\nB\n", {"B\n", long_line + "\n", "A\n"}},
    };
    // clang-format on
    for (const auto& [bytes, lines] : cases) {
        for (std::size_t block :
             {std::size_t{1}, std::size_t{3}, BackwardTextReader::default_block})
            EXPECT_EQ(read_backward(bytes, block), lines)
                << bytes.substr(0, 20) << " block " << block;
    }
}

TEST(BackwardTextReader, AgreesWithTheForwardReaderOnLargeMixedInput)
{
    // The fixed seed makes a failing round repeatable. Size, text and block draw from the same
    // generator in turn, so an added draw changes all the input after it.
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        std::size_t size = random() % 2 ? random() % 200 : 100000 + random() % 300000;
        std::string bytes = testing_support::random_text(random, size, round % 5 == 0, 4, 9000);
        // Every third round uses blocks of 1 to 64 bytes, which cut most long lines many times;
        // the others use 4096 to 13095.
        std::size_t block = round % 3 == 0 ? 1 + random() % 64 : 4096 + random() % 9000;
        ASSERT_EQ(read_backward(bytes, block), forward_reversed(bytes)) << "round " << round;
    }
}
