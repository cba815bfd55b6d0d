#pragma once

#include "lib/console.hpp"

#include <span>
#include <string>

namespace morival {

// The code page the listing's long names arrive in, which decides how the output converts them.
enum class LongNamePage {
    windows_1252,  // a DOS 7 listing: to code page 850 unless /noANSItoASCII
    code_page_850, // an NT or mdir listing in code page 850: to Windows-1252 under /noANSItoASCII
    as_wanted,     // decoded characters, already in the code page the output wants
};

struct Options {
    bool beside = false;
    bool namebeside = false;
    bool pro = false;
    bool noANSItoASCII = false;
    bool verbose = false;
    // Set once the listing's kind is known.
    LongNamePage long_names = LongNamePage::windows_1252;
};

// The argument loop over positions 1 to 10, the /V echo and the checks that follow, in their
// order. `args` are the arguments without the program name. Throws the first Failure.
Options read_command_line(std::span<const std::string> args, listtools::Console& console);

} // namespace morival
