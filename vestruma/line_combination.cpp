#include "vestruma/line_combination.hpp"

#include "lib/combistring.hpp"

#include <string>

namespace vestruma {

namespace {

using listtools::TextReader;
using listtools::TextWriter;
using listtools::whole_lines;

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

// One line of a file as the plain joins see it: its text without the line end, and whether the
// read delivered an empty line (a line feed alone). A file that has ended gives no empty line.
struct Part {
    std::string_view text;
    bool empty_line;
};

Part read_part(std::string_view line)
{
    return {without_line_feed(line), line == "\n"};
}

// The lines of a block taken in CR LF, one after another.
class TakenLines {
public:
    explicit TakenLines(listtools::CrLfLines taken) : taken_(taken) {}
    std::size_t size() const { return taken_.ends.size(); }
    Part operator[](std::size_t i) const
    {
        std::size_t from = i == 0 ? 0 : taken_.ends[i - 1];
        std::size_t length = taken_.ends[i] - from - 2;
        return {taken_.bytes.substr(from, length), length == 0};
    }

private:
    listtools::CrLfLines taken_;
};

// Result lines put together where the writer buffers them; a line longer than the room left
// goes by write_line.
class Placer {
public:
    explicit Placer(TextWriter& out) : out_(out) { take_room(); }

    void line(std::string_view piece1, std::string_view piece2, std::string_view piece3)
    {
        std::size_t n = piece1.size() + piece2.size() + piece3.size() + 2;
        if (n > static_cast<std::size_t>(end_ - at_)) {
            finish();
            out_.write_line(piece1, piece2, piece3);
            take_room();
            return;
        }
        at_ = listtools::copy_piece(at_, piece1);
        at_ = listtools::copy_piece(at_, piece2);
        at_ = listtools::copy_piece(at_, piece3);
        at_[0] = '\r';
        at_[1] = '\n';
        at_ += 2;
        ++lines_;
    }

    // Hands what was put together to the writer.
    void finish()
    {
        out_.placed(at_, lines_);
        lines_ = 0;
    }

private:
    void take_room()
    {
        std::span<char> room = out_.room();
        at_ = room.data();
        end_ = room.data() + room.size();
    }

    TextWriter& out_;
    char* at_ = nullptr;
    char* end_ = nullptr;
    std::uint64_t lines_ = 0;
};

// What combistring's combiner form makes of a line of one file between texts that hold no line
// feed: an empty line stays empty.
void write_joined(Placer& out, std::string_view before, Part part, std::string_view after)
{
    if (part.empty_line)
        out.line({}, {}, {});
    else
        out.line(before, part.text, after);
}

// The same for a line of each file: empty only when both lines are.
void write_joined(Placer& out, Part part1, std::string_view middle, Part part2)
{
    if (part1.empty_line && part2.empty_line)
        out.line({}, {}, {});
    else
        out.line(part1.text, middle, part2.text);
}

// Methods 1 to 3 when the texts hold no line feed. Lines already in CR LF are joined a block
// at a time where the reader holds them, the others read one by one.
void join_each_line(TextReader& in, std::string_view before, std::string_view after,
                    TextWriter& out)
{
    std::string_view line;
    while (!in.eof()) {
        Placer placer(out);
        if (TakenLines lines(in.take_crlf_lines()); lines.size() > 0) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                write_joined(placer, before, lines[i], after);
        } else if (in.next_line(line)) {
            write_joined(placer, before, read_part(line), after);
        }
        placer.finish();
    }
}

// Methods 4 and 5 when the texts hold no line feed: as join_each_line, with the lines of file 2
// taken beside those of file 1, and a file that has ended giving empty parts.
void join_line_pairs(TextReader& in1, TextReader& in2, std::string_view middle, TextWriter& out)
{
    std::string_view line1;
    std::string_view line2;
    while (!in1.eof() || !in2.eof()) {
        Placer placer(out);
        TakenLines lines1(in1.take_crlf_lines());
        TakenLines lines2(in2.take_crlf_lines(in1.eof() ? whole_lines : lines1.size()));
        std::size_t i = 0;
        for (; i < lines1.size() && i < lines2.size(); ++i)
            write_joined(placer, lines1[i], middle, lines2[i]);
        if (in1.eof()) {
            for (; i < lines2.size(); ++i)
                write_joined(placer, Part{}, middle, lines2[i]);
        }
        // Lines of file 1 with none of file 2 taken beside them pair with file 2's reads.
        for (; i < lines1.size(); ++i) {
            in2.next_line(line2);
            write_joined(placer, lines1[i], middle, read_part(line2));
        }
        if (lines1.size() == 0 && lines2.size() == 0) {
            in1.next_line(line1);
            in2.next_line(line2);
            write_joined(placer, read_part(line1), middle, read_part(line2));
        }
        placer.finish();
    }
}

} // namespace

void combine_lines(Method method, Inputs& inputs, const Texts& texts, TextWriter& out)
{
    auto holds_line_feed = [](std::string_view text) {
        return text.find('\n') != std::string_view::npos;
    };
    if (!holds_line_feed(texts.row1) && !holds_line_feed(texts.row2) &&
        !holds_line_feed(texts.row3)) {
        switch (method) {
        case Method::text_file:
            return join_each_line(*inputs.in2, texts.row1, {}, out);
        case Method::file_text:
            return join_each_line(*inputs.in1, {}, texts.row2, out);
        case Method::text_file_text:
            return join_each_line(*inputs.in2, texts.row1, texts.row3, out);
        case Method::file_file:
            return join_line_pairs(*inputs.in1, *inputs.in2, {}, out);
        case Method::file_text_file:
            return join_line_pairs(*inputs.in1, *inputs.in2, texts.row3, out);
        }
    }
    // A text with a line feed in it: each line joined by combistring.
    std::string joined;
    auto join = [&](std::string_view string1, std::string_view string2, std::string_view string3,
                    int filecount) {
        listtools::combistring(joined, string1, string2, string3, filecount);
        out.write(joined);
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
