#include "keldrano/line_edit_pass.hpp"

#include "keldrano/split_str.hpp"
#include "lib/asc_ansi.hpp"
#include "lib/combistring.hpp"
#include "lib/no_drive.hpp"

#include <span>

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

bool edits_characters(const Options& o)
{
    return o.nodrive || o.nofiles || o.nopath || o.mark != Mark::none || o.ASCIItoANSI ||
           o.ANSItoASCII;
}

// Writes the lines of `taken`, whole lines in CR LF that end where `line_ends` says, but each
// that equals the line before it; `previous` holds the line before the first, if `first` is
// false, and then the last one.
void write_unless_repeated(std::string_view taken, std::span<const std::uint32_t> line_ends,
                           std::string& previous, bool& first, listtools::TextWriter& out)
{
    std::string_view before = previous;
    std::size_t run = 0; // where the lines not yet written begin
    std::uint64_t run_lines = 0;
    std::size_t pos = 0;
    for (std::size_t end : line_ends) {
        std::string_view text = taken.substr(pos, end - 2 - pos);
        if (!first && text == before) {
            out.write_crlf_lines(taken.substr(run, pos - run), run_lines);
            run = end;
            run_lines = 0;
        } else {
            ++run_lines;
        }
        before = text;
        first = false;
        pos = end;
    }
    out.write_crlf_lines(taken.substr(run), run_lines);
    previous.assign(before);
}

// The pass when finishing a line only gives it its line feed and no line is split: the line is
// written from where the reader holds it, and lines already in CR LF as they are.
void copy_lines(listtools::TextReader& in, listtools::TextWriter& out, bool nodouble)
{
    std::string_view line;
    std::string previous;
    bool first = true;
    while (!in.eof()) {
        if (listtools::CrLfLines taken = in.take_crlf_lines(); !taken.bytes.empty()) {
            if (nodouble)
                write_unless_repeated(taken.bytes, taken.ends, previous, first, out);
            else
                out.write_crlf_lines(taken.bytes, taken.ends.size());
            continue;
        }
        in.next_line(line);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (nodouble) {
            if (!first && line == previous)
                continue;
            previous.assign(line);
            first = false;
        }
        out.write_line(line);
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
    if (!edits_characters(o) && !o.split) {
        copy_lines(in, out, o.nodouble);
        return;
    }
    std::string line, finished, previous_finished, piece;
    while (!in.eof()) {
        line.clear();
        in.read_line(line);
        finish_line(line, finished, o);
        // A finished line is never empty, so the first line is always written.
        if (!(o.nodouble && finished == previous_finished)) {
            if (o.split)
                split_loop(finished, piece, [&](std::string_view p) { out.write(p); });
            else
                out.write(finished);
        }
        // The next line is compared with this one, also when this one was dropped.
        previous_finished.swap(finished);
    }
}

} // namespace keldrano
