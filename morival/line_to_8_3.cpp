/*
 * Builds a NAME.EXT from the fixed columns of a listing line in a buffer returned by value, so
 * nothing is allocated.
 */
#include "morival/line_to_8_3.hpp"

#include <cstring>

namespace morival {

namespace {

// Up to, not including, the first blank.
std::string_view before_blank(std::string_view s)
{
    std::size_t k = 0;
    while (k < s.size() && s[k] != ' ')
        ++k;
    return s.substr(0, k);
}

} // namespace

Name83 name_8_3_of(std::string_view line)
{
    Name83 name;
    if (!line.empty() && line.front() == ' ')
        return name;
    // This cut bounds both copies below: twelve characters without a blank give 12 + 1 + 3, which
    // fills the 16 chars exactly.
    std::string_view tmp = line.substr(0, 12);
    std::string_view base = before_blank(tmp);
    std::memcpy(name.chars.data(), base.data(), base.size());
    name.size = base.size();
    std::string_view extension = before_blank(tmp.size() < 3 ? tmp : tmp.substr(tmp.size() - 3));
    // "README   TXT" gives README.TXT; blank last columns, or a line feed alone, add no dot.
    if (!extension.empty() && extension.front() != '\n') {
        name.chars[name.size++] = '.';
        std::memcpy(name.chars.data() + name.size, extension.data(), extension.size());
        name.size += extension.size();
    }
    return name;
}

} // namespace morival
