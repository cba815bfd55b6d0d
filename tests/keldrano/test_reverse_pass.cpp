/*
 * Runs the two line-reversing functions on small list files in temporary directories and compares
 * the files they write. The first test pins write_reversed to literal results; the second takes
 * write_reversed as the yardstick for write_reversed_crlf, so it proves no more than the first has
 * pinned down.
 */
#include "keldrano/reverse_pass.hpp"
#include "support/program_case.hpp"

#include <gtest/gtest.h>

using testing_support::crlf;
using testing_support::TempDir;

TEST(WriteReversed, WritesTheLinesLastToFirstWithoutBlankLines)
{
    // Empty lines vanish, so a list of nothing but them gives an empty file. A last line without
    // an end, as b in the last row, gets one when it moves to the front.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {crlf({"a"}), crlf({"a"})},
        {crlf({"a", "b", "c"}), crlf({"c", "b", "a"})},
        {crlf({"a", "", "b", ""}), crlf({"b", "a"})},
        {crlf({"", "", ""}), ""},
        {"a\r\nb", crlf({"b", "a"})},
    };
    for (const auto& [list, reversed] : cases) {
        TempDir dir;
        dir.write("keldrano.lst", list);
        auto in = listtools::BackwardTextReader::open((dir.path() / "keldrano.lst").string());
        auto out = listtools::TextWriter::create((dir.path() / "keldrano.tmp").string());
        keldrano::write_reversed(*in, *out);
        // Closing comes before the read, so that the comparison sees the finished file.
        out->close();
        EXPECT_EQ(dir.read("keldrano.tmp"), reversed) << list;
    }
}

TEST(WriteReversedCrlf, WritesWhatWriteReversedWritesForAListOfCrlfLines)
{
    // Nine x and their CR LF make 11 bytes, exactly the third block size below; the line of
    // eighteen takes 20 and so crosses a block edge at that size.
    const std::string x9(9, 'x');
    const std::string lists[] = {
        "",
        crlf({"a"}),
        crlf({"a", "b", "c"}),
        crlf({"", "a", "", "", "b", ""}),
        crlf({x9, "y", x9 + x9, "", "z"}),
    };
    // Blocks shorter than a line, as long as one, and longer than the list.
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{11}, std::size_t{64}}) {
        for (const std::string& list : lists) {
            TempDir dir;
            dir.write("keldrano.lst", list);
            const std::string path = (dir.path() / "keldrano.lst").string();
            auto plain = listtools::BackwardTextReader::open(path, block);
            auto out = listtools::TextWriter::create((dir.path() / "plain.tmp").string());
            keldrano::write_reversed(*plain, *out);
            out->close();
            // The first reader has been read through to the start of the file, so the second
            // function needs one of its own.
            auto in = listtools::BackwardTextReader::open(path, block);
            auto crlf_out = listtools::TextWriter::create((dir.path() / "crlf.tmp").string());
            keldrano::write_reversed_crlf(*in, *crlf_out);
            crlf_out->close();
            EXPECT_EQ(dir.read("crlf.tmp"), dir.read("plain.tmp"))
                << list << " in blocks of " << block;
        }
    }
}
