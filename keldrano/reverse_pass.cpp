#include "keldrano/reverse_pass.hpp"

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

} // namespace keldrano
