#include "vestruma/line_combination.hpp"

#include "lib/combistring.hpp"

#include <string>

namespace vestruma {

namespace {

using listtools::TextReader;
using listtools::TextWriter;

// `join(line)` writes the result line of one line of the file; the read that finds the end of
// the file writes nothing.
template <class Join>
void one_file_loop(TextReader& in, Join join)
{
    std::string_view line;
    while (!in.eof())
        if (in.next_line(line))
            join(line);
}

// A file that has ended gives an empty part while the other goes on.
template <class Join>
void two_file_loop(TextReader& in1, TextReader& in2, Join join)
{
    std::string_view line1;
    std::string_view line2;
    while (!in1.eof() || !in2.eof()) {
        in1.next_line(line1);
        in2.next_line(line2);
        join(line1, line2);
    }
}

std::string_view without_line_feed(std::string_view piece)
{
    if (!piece.empty() && piece.back() == '\n')
        piece.remove_suffix(1);
    return piece;
}

// What combistring's combiner form makes of the pieces when the texts hold no line feed, and so
// a piece holds one only as a line's last character, written straight to `out`.
void write_joined(TextWriter& out, std::string_view string1, std::string_view string2,
                  std::string_view string3, int filecount)
{
    int empty_lines = (string1 == "\n") + (string2 == "\n") + (string3 == "\n");
    if (empty_lines == filecount)
        out.write_line({});
    else
        out.write_line(without_line_feed(string1), without_line_feed(string2),
                       without_line_feed(string3));
}

} // namespace

void combine_lines(Method method, Inputs& inputs, const Texts& texts, TextWriter& out)
{
    auto holds_line_feed = [](std::string_view text) {
        return text.find('\n') != std::string_view::npos;
    };
    const bool plain_texts = !holds_line_feed(texts.row1) && !holds_line_feed(texts.row2) &&
                             !holds_line_feed(texts.row3);
    std::string joined;
    auto join = [&](std::string_view string1, std::string_view string2, std::string_view string3,
                    int filecount) {
        if (plain_texts) {
            write_joined(out, string1, string2, string3, filecount);
        } else {
            listtools::combistring(joined, string1, string2, string3, filecount);
            out.write(joined);
        }
    };
    switch (method) {
    case Method::text_file:
        one_file_loop(*inputs.in2, [&](std::string_view line) { join(texts.row1, line, {}, 1); });
        break;
    case Method::file_text:
        one_file_loop(*inputs.in1, [&](std::string_view line) { join(line, texts.row2, {}, 1); });
        break;
    case Method::text_file_text:
        one_file_loop(*inputs.in2,
                      [&](std::string_view line) { join(texts.row1, line, texts.row3, 1); });
        break;
    case Method::file_file:
        two_file_loop(
            *inputs.in1, *inputs.in2,
            [&](std::string_view line1, std::string_view line2) { join(line1, line2, {}, 2); });
        break;
    case Method::file_text_file:
        two_file_loop(*inputs.in1, *inputs.in2,
                      [&](std::string_view line1, std::string_view line2) {
                          join(line1, texts.row3, line2, 2);
                      });
        break;
    }
}

} // namespace vestruma
