// A progress counter on standard error: a fixed text, then the number of lines done. On a terminal
// the number is redrawn in place; into a file or pipe only the final value is written, once, so
// that a log holds what the screen shows at the end.
#pragma once

#include "lib/console.hpp"

#include <chrono>
#include <string>

namespace listtools {

class Progress {
public:
    Progress(Console& console, std::string prefix);

    void advance(long current);
    // Draws the final value.
    void finish(long current);

private:
    void draw(long current);

    Console& console_;
    std::string prefix_;
    bool live_;
    std::chrono::steady_clock::time_point next_draw_;
};

} // namespace listtools
