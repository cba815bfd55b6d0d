#include "keldrano/line_edit.hpp"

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

} // namespace

void finish_line(std::string& inString, std::string& outString, const Options& o)
{
    if (o.nodrive && !o.nopath)
        listtools::no_drive(inString);
    if (o.nofiles && !o.nopath)
        keep_up_to_last_backslash(inString);
    if (o.nopath)
        keep_after_last_backslash(inString);
    add_quotes(inString, o.mark, outString);
    if (o.ASCIItoANSI)
        listtools::ASCII_to_ANSI(inString);
    if (o.ANSItoASCII)
        listtools::ANSI_to_ASCII(inString);
    listtools::combistring(outString, inString, "", "");
}

void line_edit_pass(listtools::TextReader& in, listtools::TextWriter& out, const Options& o)
{
    std::string inString, outString, lastLine, piece;
    while (!in.eof()) {
        inString.clear();
        in.read_line(inString);
        finish_line(inString, outString, o);
        // A finished line is never empty, so the first line is always written.
        if (!(o.nodouble && outString == lastLine)) {
            if (o.split)
                split_loop(outString, piece, [&](std::string_view p) { out.write(p); });
            else
                out.write(outString);
        }
        // The next line is compared with this one, also when this one was dropped.
        lastLine.swap(outString);
    }
}

} // namespace keldrano
