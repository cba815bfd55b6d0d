/*
 * Writes text to two C streams it was handed and pads numbers for columns.
 */
#include "lib/console.hpp"

#include "lib/platform.hpp"

namespace listtools {

Console Console::standard()
{
    return Console(stdout, stderr, platform::is_terminal(stderr));
}

void Console::out(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), out_);
}

void Console::err(std::string_view text)
{
    std::fflush(out_);
    std::fwrite(text.data(), 1, text.size(), err_);
    std::fflush(err_);
}

void Console::flush()
{
    std::fflush(out_);
}

bool Console::out_intact()
{
    // A buffered write may fail only at the flush, so that comes first; ferror then tells of
    // earlier failures.
    return std::fflush(out_) == 0 && !std::ferror(out_);
}

std::string right_aligned(long long value, int width)
{
    std::string digits = std::to_string(value);
    // -42 in width 6 gets three spaces.
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return digits;
}

} // namespace listtools
