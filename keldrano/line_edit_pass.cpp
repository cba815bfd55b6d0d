#include "keldrano/line_edit_pass.hpp"

#include "keldrano/split_str.hpp"
#include "lib/asc_ansi.hpp"
#include "lib/combistring.hpp"
#include "lib/no_drive.hpp"

namespace keldrano {

namespace {

void keep_up_to_last_backslash(std::string& line)
{
    if (std::size_t b = line.rfind('\\'); b != std::string::npos)
        line.erase(b + 1);
}

void keep_after_last_backslash(std::string& line)
{
    if (std::size_t b = line.rfind('\\'); b != std::string::npos)
        line.erase(0, b + 1);
}

// An empty line and the empty read at the end of the data get no quotes. `work` takes the
// joined line, which is then swapped into `line`.
void add_quotes(std::string& line, Mark mark, std::string& work)
{
    if (mark == Mark::none || line.empty() || line == "\n")
        return;
    using listtools::combistring;
    switch (mark) {
    case Mark::at_start:
        combistring(work, "\"", line, "");
        break;
    case Mark::at_end:
        combistring(work, line, "\"", "");
        break;
    default:
        combistring(work, "\"", line, "\"");
        break;
    }
    line.swap(work);
}

[[nodiscard]] bool edits_characters(const Options& o)
{
    return o.nodrive || o.nofiles || o.nopath || o.mark != Mark::none || o.ASCIItoANSI ||
           o.ANSItoASCII;
}

// /nodouble: a finished line is dropped when it equals the finished line before it, also when
// that one was dropped. Without /nodouble no line is dropped.
class RepeatFilter {
public:
    explicit RepeatFilter(bool nodouble) : nodouble_(nodouble) {}

    [[nodiscard]] bool drops_any() const { return nodouble_; }

    // Whether `line` is dropped; every line is given alike, with its line feed or without it.
    // `line` is then the one the next is compared with, and must stay valid until then or until
    // keep().
    [[nodiscard]] bool drops(std::string_view line)
    {
        if (!nodouble_)
            return false;
        bool repeated = seen_ && line == before_;
        before_ = line;
        seen_ = true;
        return repeated;
    }

    // Copies the line the next is compared with, before the bytes it lies in are read over.
    void keep()
    {
        if (nodouble_ && before_.data() != kept_.data()) {
            kept_.assign(before_);
            before_ = kept_;
        }
    }

    // As keep(), for a line just given in a string of the caller's that the caller is done with:
    // the string is taken, and the caller's is left with other bytes.
    void take(std::string& line)
    {
        if (nodouble_) {
            kept_.swap(line);
            before_ = kept_;
        }
    }

private:
    bool nodouble_;
    bool seen_ = false;
    std::string_view before_;
    std::string kept_;
};

// Writes the whole lines in CR LF of `taken` as they are, but those the filter drops.
void write_unless_repeated(listtools::CrLfLines taken, RepeatFilter& repeats,
                           listtools::TextWriter& out)
{
    if (!repeats.drops_any()) {
        out.write_crlf_lines(taken.bytes, taken.ends.size());
        return;
    }
    std::size_t run = 0; // where the lines not yet written begin
    std::uint64_t run_lines = 0;
    std::size_t pos = 0;
    for (std::size_t end : taken.ends) {
        if (repeats.drops(taken.bytes.substr(pos, end - 2 - pos))) {
            out.write_crlf_lines(taken.bytes.substr(run, pos - run), run_lines);
            run = end;
            run_lines = 0;
        } else {
            ++run_lines;
        }
        pos = end;
    }
    out.write_crlf_lines(taken.bytes.substr(run), run_lines);
    repeats.keep();
}

// The pass when finishing a line only gives it its line feed and no line is split: the line is
// written from where the reader holds it, and lines already in CR LF as they are.
void copy_lines(listtools::TextReader& in, listtools::TextWriter& out, RepeatFilter& repeats)
{
    std::string_view line;
    while (!in.eof()) {
        if (listtools::CrLfLines taken = in.take_crlf_lines(); !taken.bytes.empty()) {
            write_unless_repeated(taken, repeats, out);
            continue;
        }
        in.next_line(line);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!repeats.drops(line))
            out.write_line(line);
        repeats.keep();
    }
}

} // namespace

void finish_line(std::string& line, std::string& finished, const Options& o)
{
    if (o.nodrive && !o.nopath)
        listtools::no_drive(line);
    if (o.nofiles && !o.nopath)
        keep_up_to_last_backslash(line);
    if (o.nopath)
        keep_after_last_backslash(line);
    add_quotes(line, o.mark, finished);
    if (o.ASCIItoANSI)
        listtools::ASCII_to_ANSI(line);
    if (o.ANSItoASCII)
        listtools::ANSI_to_ASCII(line);
    listtools::combistring(finished, line, "", "");
}

void line_edit_pass(listtools::TextReader& in, listtools::TextWriter& out, const Options& o)
{
    RepeatFilter repeats(o.nodouble);
    if (!edits_characters(o) && !o.split) {
        copy_lines(in, out, repeats);
        return;
    }
    std::string line, finished, piece;
    while (!in.eof()) {
        line.clear();
        in.read_line(line);
        finish_line(line, finished, o);
        if (!repeats.drops(finished)) {
            if (o.split)
                split_loop(finished, piece, [&](std::string_view p) { out.write(p); });
            else
                out.write(finished);
        }
        repeats.take(finished);
    }
}

} // namespace keldrano
