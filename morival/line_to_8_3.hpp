#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace morival {

// A NAME.EXT in place: at most 12 characters of name, a dot and 3 of extension.
struct Name83 {
    std::array<char, 16> chars;
    std::size_t size = 0;
    std::string_view view() const { return {chars.data(), size}; }
};

// The NAME.EXT of a listing line: the name ends at the first blank of the line's first 12
// characters, the extension is the last three of them up to their first blank. A line that
// begins with a blank (a header, volume or total line) gives an empty result.
Name83 name_8_3_of(std::string_view line);

inline void line_to_8_3(std::string& name_8_3, std::string_view line)
{
    name_8_3.assign(name_8_3_of(line).view());
}

} // namespace morival
