#include "vestruma/line_combination.hpp"

#include "lib/combistring.hpp"

#include <string>

namespace vestruma {

namespace {

using listtools::combistring;
using listtools::TextReader;
using listtools::TextWriter;

// `join(outString, inString)` builds the result line of one line of the file; an empty line
// passes the empty-line test of the join and stays empty. The buffers keep their room from
// line to line, so the loop allocates nothing once the longest line has been seen.
template <class Join>
void one_file_loop(TextReader& in, TextWriter& out, Join join)
{
    std::string inString;
    std::string outString;
    while (!in.eof()) {
        inString.clear();
        in.read_line(inString);
        join(outString, inString);
        if (!inString.empty())
            out.write(outString);
    }
}

// A file that has ended gives an empty part while the other goes on.
template <class Join>
void two_file_loop(TextReader& in1, TextReader& in2, TextWriter& out, Join join)
{
    std::string inString;
    std::string inString2;
    std::string outString;
    while (!in1.eof() || !in2.eof()) {
        inString.clear();
        inString2.clear();
        in1.read_line(inString);
        in2.read_line(inString2);
        join(outString, inString, inString2);
        out.write(outString);
    }
}

} // namespace

void combine_lines(Method method, Inputs& inputs, const Texts& texts, TextWriter& out)
{
    switch (method) {
    case Method::text_file:
        one_file_loop(*inputs.in2, out, [&](std::string& o, const std::string& line) {
            combistring(o, texts.row1, line, {}, 1);
        });
        break;
    case Method::file_text:
        one_file_loop(*inputs.in1, out, [&](std::string& o, const std::string& line) {
            combistring(o, line, texts.row2, {}, 1);
        });
        break;
    case Method::text_file_text:
        one_file_loop(*inputs.in2, out, [&](std::string& o, const std::string& line) {
            combistring(o, texts.row1, line, texts.row3, 1);
        });
        break;
    case Method::file_file:
        two_file_loop(*inputs.in1, *inputs.in2, out,
                      [&](std::string& o, const std::string& line1, const std::string& line2) {
                          combistring(o, line1, line2, {}, 2);
                      });
        break;
    case Method::file_text_file:
        two_file_loop(*inputs.in1, *inputs.in2, out,
                      [&](std::string& o, const std::string& line1, const std::string& line2) {
                          combistring(o, line1, texts.row3, line2, 2);
                      });
        break;
    }
}

} // namespace vestruma
