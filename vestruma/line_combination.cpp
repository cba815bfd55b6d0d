#include "vestruma/line_combination.hpp"

#include "lib/combistring.hpp"

#include <string>

namespace vestruma {

namespace {

using listtools::JoinedLine;
using listtools::TextReader;
using listtools::TextWriter;
using listtools::whole_lines;

// The lines of a block taken in CR LF, one after another, each without its line end.
class TakenLines {
public:
    explicit TakenLines(listtools::CrLfLines taken) : taken_(taken) {}
    std::size_t size() const { return taken_.ends.size(); }
    std::string_view operator[](std::size_t i) const
    {
        std::size_t from = i == 0 ? 0 : taken_.ends[i - 1];
        return taken_.bytes.substr(from, taken_.ends[i] - from - 2);
    }

private:
    listtools::CrLfLines taken_;
};

// A taken line as the piece its read gives the join: an empty line is a line feed alone; the
// line feed of any other line makes no difference to the join, which drops it.
std::string_view as_read(std::string_view taken)
{
    return taken.empty() ? std::string_view("\n") : taken;
}

// A line that is neither empty nor begins or ends with a line feed, as every other line taken in
// CR LF is, joins the same way as any other such line: it stands whole in the joined line, and
// the texts around it are the same. So the join is made once, of stand-ins, and each such line
// is put where its stand-in stands. A stand-in is told by where it lies, in an array of its own
// that no text can point into.
class JoinPattern {
    static constexpr char stand_ins[] = {'1', '2'};

public:
    static constexpr std::string_view stand_in1{stand_ins, 1};
    static constexpr std::string_view stand_in2{stand_ins + 1, 1};

    explicit JoinPattern(const JoinedLine& joined)
    {
        int lines = 0;
        for (std::string_view part : {joined.part1, joined.part2, joined.part3}) {
            if (is(part, stand_in1) || is(part, stand_in2))
                ++lines;
            else
                texts_[lines] += part;
        }
        bare_ = lines == 0;
    }

    // Where the lines stand and the texts around them, as views of the pattern's texts. A loop
    // holds it by value, so that the bytes it writes are never taken to change it.
    struct Shape {
        std::string_view texts[3];
        bool bare;

        // The join of one line (methods 1 to 3).
        JoinedLine with(std::string_view line) const
        {
            return bare ? JoinedLine{} : JoinedLine{texts[0], line, texts[1]};
        }

        // The join of a line of each file (methods 4 and 5), whose pieces begin with line 1 and
        // end with line 2, so that no text stands before or after them.
        JoinedLine with(std::string_view line1, std::string_view line2) const
        {
            return bare ? JoinedLine{} : JoinedLine{line1, texts[1], line2};
        }
    };

    Shape shape() const { return {{texts_[0], texts_[1], texts_[2]}, bare_}; }

private:
    static bool is(std::string_view part, std::string_view stand_in)
    {
        return part.data() == stand_in.data() && part.size() == stand_in.size();
    }

    std::string texts_[3]; // what stands after no line, one line, two lines
    bool bare_ = false;
};

// Writes the line through the writer's write, which turns its line feeds into CR LF, put
// together in `joined` first.
void write_whole(TextWriter& out, const JoinedLine& line, std::string& joined)
{
    joined.assign(line.part1);
    joined.append(line.part2);
    joined.append(line.part3);
    joined.push_back('\n');
    out.write(joined);
}

// Result lines put together where the writer buffers them; a loop holds its own copy, so that
// the bytes it writes are never taken to change where it writes them. A line longer than the room
// left, and every line of a run whose texts hold a line feed, goes by the writer's write, which
// turns the line feeds inside it into CR LF.
class Placer {
public:
    // `joined` is where a line that goes by the writer's write is put together.
    Placer(TextWriter& out, bool texts_hold_line_feed, std::string& joined)
        : out_(out), texts_hold_line_feed_(texts_hold_line_feed), joined_(joined)
    {
        take_room();
    }

    void line(const JoinedLine& line)
    {
        std::size_t n = line.part1.size() + line.part2.size() + line.part3.size() + 2;
        if (n > static_cast<std::size_t>(end_ - at_)) {
            finish();
            write_whole(out_, line, joined_);
            take_room();
            return;
        }
        at_ = listtools::copy_piece(at_, line.part1);
        at_ = listtools::copy_piece(at_, line.part2);
        at_ = listtools::copy_piece(at_, line.part3);
        at_[0] = '\r';
        at_[1] = '\n';
        at_ += 2;
        ++lines_;
    }

    // Hands what was put together to the writer, which may write it out, and takes the room
    // after it.
    void finish()
    {
        out_.placed(at_, lines_);
        lines_ = 0;
        take_room();
    }

private:
    void take_room()
    {
        std::span<char> room = out_.room();
        at_ = room.data();
        // Texts that hold a line feed leave no room: every line goes by the writer's write.
        end_ = texts_hold_line_feed_ ? at_ : room.data() + room.size();
    }

    TextWriter& out_;
    bool texts_hold_line_feed_;
    std::string& joined_;
    char* at_ = nullptr;
    char* end_ = nullptr;
    std::uint64_t lines_ = 0;
};

// Methods 1 to 3: `join(line)` joins a line of the file with the method's texts. Lines already
// in CR LF are joined a block at a time where the reader holds them, the others read one by one;
// the read that finds the end of the file writes nothing.
template <class Join>
void join_each_line(TextReader& in, Join join, Placer out)
{
    const JoinPattern pattern(join(JoinPattern::stand_in1));
    const JoinPattern::Shape shape = pattern.shape();
    const JoinedLine empty_line = join(as_read({}));
    std::string_view line;
    while (!in.eof()) {
        if (TakenLines lines(in.take_crlf_lines()); lines.size() > 0) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::string_view taken = lines[i];
                out.line(taken.empty() ? empty_line : shape.with(taken));
            }
        } else if (in.next_line(line)) {
            out.line(join(line));
        }
        out.finish();
    }
}

// Methods 4 and 5: `join(line1, line2)` joins a line of each file with the method's text. The
// lines of file 2 are taken beside those of file 1, and a file that has ended gives empty
// pieces, until both have ended.
template <class Join>
void join_line_pairs(TextReader& in1, TextReader& in2, Join join, Placer out)
{
    const JoinPattern pattern(join(JoinPattern::stand_in1, JoinPattern::stand_in2));
    const JoinPattern::Shape shape = pattern.shape();
    std::string_view line1;
    std::string_view line2;
    while (!in1.eof() || !in2.eof()) {
        TakenLines lines1(in1.take_crlf_lines());
        TakenLines lines2(in2.take_crlf_lines(in1.eof() ? whole_lines : lines1.size()));
        std::size_t i = 0;
        for (; i < lines1.size() && i < lines2.size(); ++i) {
            std::string_view taken1 = lines1[i];
            std::string_view taken2 = lines2[i];
            out.line(taken1.empty() || taken2.empty() ? join(as_read(taken1), as_read(taken2))
                                                      : shape.with(taken1, taken2));
        }
        if (in1.eof()) {
            for (; i < lines2.size(); ++i)
                out.line(join({}, as_read(lines2[i])));
        }
        // Lines of file 1 with none of file 2 taken beside them pair with file 2's reads.
        for (; i < lines1.size(); ++i) {
            in2.next_line(line2);
            out.line(join(as_read(lines1[i]), line2));
        }
        if (lines1.size() == 0 && lines2.size() == 0) {
            in1.next_line(line1);
            in2.next_line(line2);
            out.line(join(line1, line2));
        }
        out.finish();
    }
}

} // namespace

void combine_lines(Method method, Inputs& inputs, const Texts& texts, TextWriter& out)
{
    auto holds_line_feed = [](std::string_view text) {
        return text.find('\n') != std::string_view::npos;
    };
    std::string joined;
    const Placer placer(out,
                        holds_line_feed(texts.row1) || holds_line_feed(texts.row2) ||
                            holds_line_feed(texts.row3),
                        joined);
    using listtools::combined_line;
    switch (method) {
    case Method::text_file:
        return join_each_line(
            *inputs.in2,
            [&](std::string_view line) { return combined_line(texts.row1, line, {}, 1); }, placer);
    case Method::file_text:
        return join_each_line(
            *inputs.in1,
            [&](std::string_view line) { return combined_line(line, texts.row2, {}, 1); }, placer);
    case Method::text_file_text:
        return join_each_line(
            *inputs.in2,
            [&](std::string_view line) { return combined_line(texts.row1, line, texts.row3, 1); },
            placer);
    case Method::file_file:
        return join_line_pairs(
            *inputs.in1, *inputs.in2,
            [](std::string_view line1, std::string_view line2) {
                return combined_line(line1, line2, {}, 2);
            },
            placer);
    case Method::file_text_file:
        return join_line_pairs(
            *inputs.in1, *inputs.in2,
            [&](std::string_view line1, std::string_view line2) {
                return combined_line(line1, texts.row3, line2, 2);
            },
            placer);
    }
}

} // namespace vestruma
