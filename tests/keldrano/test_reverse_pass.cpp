#include "keldrano/reverse_pass.hpp"
#include "support/program_case.hpp"

#include <gtest/gtest.h>

using testing_support::crlf;
using testing_support::TempDir;

TEST(WriteReversed, WritesTheLinesLastToFirstWithoutBlankLines)
{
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
        out->close();
        EXPECT_EQ(dir.read("keldrano.tmp"), reversed) << list;
    }
}
