#include "keldrano/reverse_pass.hpp"

#include "keldrano/pass_output.hpp"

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

void reverse_pass()
{
    pass_over_result_list<listtools::BackwardTextReader>(std::nullopt, write_reversed);
}

void reverse_pass_after(const WrittenList& written)
{
    pass_over_result_list<listtools::BackwardTextReader>(
        written, [](listtools::BackwardTextReader& in, listtools::TextWriter& out) {
            // A list a pass of this run wrote holds no Ctrl-Z (see pass_output.hpp).
            in.take_file_end_as_data_end();
            write_reversed(in, out);
        });
}

} // namespace keldrano
