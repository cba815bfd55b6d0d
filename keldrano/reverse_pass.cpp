#include "keldrano/reverse_pass.hpp"

#include "keldrano/pass_output.hpp"

namespace keldrano {

void write_reversed(listtools::BackwardTextReader& in, listtools::TextWriter& out)
{
    std::string line;
    while (in.read_line(line)) {
        if (line == "\n")
            continue;
        out.write(line);
        if (line.back() != '\n')
            out.write("\n");
    }
}

void reverse_pass()
{
    replace_by_pass(open_result_list<listtools::BackwardTextReader>(std::nullopt), write_reversed);
}

void reverse_pass_after(FileId written)
{
    replace_by_pass(open_result_list<listtools::BackwardTextReader>(written), write_reversed);
}

} // namespace keldrano
