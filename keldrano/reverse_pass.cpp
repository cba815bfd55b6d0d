#include "keldrano/reverse_pass.hpp"

#include "keldrano/pass_output.hpp"
#include "lib/byte_scan.hpp"

namespace keldrano {

void write_reversed(listtools::BackwardTextReader& in, listtools::TextWriter& out)
{
    std::string_view line;
    while (in.next_line(line)) {
        if (line == "\n")
            continue;
        if (line.back() == '\n')
            line.remove_suffix(1);
        out.write_line(line);
    }
}

void write_reversed_crlf(listtools::BackwardTextReader& in, listtools::TextWriter& out)
{
    std::string_view lines;
    while (in.previous_lines(lines)) {
        std::size_t end = lines.size();
        while (end > 0) {
            const char* lf = listtools::find_last_lf(lines.data(), end - 1);
            const std::size_t start = lf ? static_cast<std::size_t>(lf - lines.data()) + 1 : 0;
            // A blank line is its CR LF alone.
            if (end - start > 2)
                out.write_crlf_lines(lines.substr(start, end - start), 1);
            end = start;
        }
    }
}

void reverse_pass()
{
    pass_over_result_list<listtools::BackwardTextReader>(std::nullopt, write_reversed);
}

void reverse_pass_after(const WrittenList& written)
{
    pass_over_result_list<listtools::BackwardTextReader>(
        written, [](listtools::BackwardTextReader& in, listtools::TextWriter& out) {
            // A list a pass of this run wrote holds no Ctrl-Z, and its lines end in CR LF
            // (see pass_output.hpp).
            in.take_file_end_as_data_end();
            write_reversed_crlf(in, out);
        });
}

} // namespace keldrano
