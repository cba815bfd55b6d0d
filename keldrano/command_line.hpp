#pragma once

#include "lib/text_reader.hpp"

#include <span>
#include <string>

namespace keldrano {

// Where the quote edit puts double quotes.
enum class Mark { none, at_start, at_end, both };

struct Options {
    bool nopath = false;
    bool nodrive = false;
    bool nofiles = false;
    bool nodouble = false;
    bool nodoubleC = false;
    bool reverse = false;
    bool split = false;
    bool ANSItoASCII = false;
    bool ASCIItoANSI = false;
    Mark mark = Mark::none;
};

struct CommandLine {
    Options options;
    listtools::TextReader list; // the list file, open for the line edit pass
};

// The scan of the first twenty arguments (without the program name) and the checks after it,
// in their order. Throws the first Failure.
[[nodiscard]] CommandLine read_command_line(std::span<const std::string> args);

} // namespace keldrano
