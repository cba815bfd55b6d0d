#include "keldrano/reverse_pass.hpp"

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

} // namespace keldrano
