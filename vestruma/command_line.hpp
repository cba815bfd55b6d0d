// The parameters of a run: their repair and echo, the test that tells files from texts, and
// the choice of the method.
#pragma once

#include "lib/console.hpp"
#include "lib/text_reader.hpp"
#include "vestruma/line_combination.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vestruma {

// Parameters 1 to 10 are repaired and echoed; the methods take their texts from rows 1 to 3.
inline constexpr int last_echoed = 10;

// The repaired copies by parameter number; row 0 is not used. A row holds its parameter whole,
// however long.
using ArgTable = std::array<std::string, last_echoed + 1>;

// The copy of a parameter with everything from its first double quote on turned into one
// backslash. The start-up's splitting takes the closing backslash of a directory typed in
// quotes for a literal double quote; this gives the backslash back.
void argtest(std::string& repaired, std::string_view arg);

struct CommandLine {
    ArgTable repaired;
    std::array<bool, 3> is_file = {}; // parameters 1 and 2 opened as files at the test
    // Parameters 1 and 2 that are pipes or FIFOs, as opened at the test.
    std::array<std::optional<listtools::TextReader>, 3> streamed = {};
};

// Repairs and echoes parameters 1 to 10 and tests whether parameters 1 and 2 name files: a
// parameter is a file when it opens for reading at that moment (a directory never does).
// `args` are the parameters without the program name.
[[nodiscard]] CommandLine examine_parameters(std::span<const std::string> args,
                                             listtools::Console& console);

// The method for two or three parameters, given which of parameters 1 and 2 are files; empty
// when no method fits them. The files a method reads are exactly the ones that were found.
[[nodiscard]] std::optional<Method> select_method(std::size_t count, bool file1, bool file2);

} // namespace vestruma
