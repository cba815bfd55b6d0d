// keldrano's later passes written out plainly, over the lines of keldrano.lst without their
// line feeds: the duplicate removal keeps the first occurrence of every line, a to z folded,
// and the reverse pass writes the lines last to first without the blank ones. Header-only, like
// the reading model beside it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The line with the small letters a to z made capitals; no other byte changes.
inline std::string folded_a_z(std::string_view line)
{
    std::string folded(line);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Every line that equals an earlier one, a to z folded, dropped; the first stays in its case.
inline std::vector<std::string> without_repeats(const std::vector<std::string>& lines)
{
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (seen.insert(folded_a_z(line)).second)
            kept.push_back(line);
    return kept;
}

inline std::vector<std::string> reversed_without_blanks(const std::vector<std::string>& lines)
{
    std::vector<std::string> reversed;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!it->empty())
            reversed.push_back(*it);
    return reversed;
}

} // namespace testing_support
