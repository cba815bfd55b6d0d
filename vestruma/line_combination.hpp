// The five ways vestruma joins texts and the lines of one or two files into result lines.
#pragma once

#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

#include <optional>
#include <string_view>

namespace vestruma {

// The methods by their numbers in the usage text.
enum class Method {
    text_file = 1,      // text 1, then a line of file 2
    file_text = 2,      // a line of file 1, then text 2
    text_file_text = 3, // text 1, a line of file 2, text 3
    file_file = 4,      // a line of file 1, then the line of file 2 with the same number
    file_text_file = 5, // a line of file 1, text 3, the line of file 2 with the same number
};

// The files of parameters 1 and 2; a method reads only the ones its lines take.
struct Inputs {
    std::optional<listtools::TextReader> in1;
    std::optional<listtools::TextReader> in2;
};

// The repaired parameters 1 to 3, which the texts of a method come from.
struct Texts {
    std::string_view row1 = {};
    std::string_view row2 = {};
    std::string_view row3 = {};
};

// Reads the method's file or files once to their end and writes every joined line to `out`.
// Methods 1 to 3 write nothing for the read that finds the end of the file; methods 4 and 5
// write a line on every pass until both files have ended. Throws ReadError and WriteError.
void combine_lines(Method method, Inputs& inputs, const Texts& texts, listtools::TextWriter& out);

} // namespace vestruma
