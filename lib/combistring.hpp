// Joins up to three pieces into one line that ends in a line feed.
#pragma once

#include <string>
#include <string_view>

namespace listtools {

// A joined line without its final line feed, as the stretches of the three pieces it is made
// of, one after another: the line is `part1`, `part2`, `part3` and one line feed.
struct JoinedLine {
    std::string_view part1;
    std::string_view part2;
    std::string_view part3;
};

// The join itself: piece 1 loses one line feed at its end, piece 2 is appended and the text so
// far loses one line feed at its end again, piece 3 is appended, and a line feed is added unless
// the text already ends in one. The parts point into the pieces.
[[nodiscard]] inline JoinedLine joined_line(std::string_view string1, std::string_view string2,
                                            std::string_view string3)
{
    auto without_line_feed = [](std::string_view s) {
        if (!s.empty() && s.back() == '\n')
            s.remove_suffix(1);
        return s;
    };
    // Each drop takes the line feed at the end of the text so far, which is the end of its last
    // piece that is not empty.
    std::string_view part1 = without_line_feed(string1);
    std::string_view part2 = string2;
    if (part2.empty())
        part1 = without_line_feed(part1);
    else
        part2 = without_line_feed(part2);
    std::string_view part3 = string3;
    if (!part3.empty())
        part3 = without_line_feed(part3);
    else if (!part2.empty())
        part2 = without_line_feed(part2);
    else
        part1 = without_line_feed(part1);
    return {part1, part2, part3};
}

// How many pieces begin with a line feed: for a line read from a file, that it is an empty line.
[[nodiscard]] inline int empty_lines(std::string_view string1, std::string_view string2,
                                     std::string_view string3)
{
    return string1.starts_with('\n') + string2.starts_with('\n') + string3.starts_with('\n');
}

// The combiner form as a JoinedLine: a bare line feed, that is no parts, when exactly
// `filecount` pieces begin with a line feed, which is when every line read from a file is an
// empty line; otherwise the join.
[[nodiscard]] inline JoinedLine combined_line(std::string_view string1, std::string_view string2,
                                              std::string_view string3, int filecount)
{
    if (empty_lines(string1, string2, string3) == filecount)
        return {};
    return joined_line(string1, string2, string3);
}

// List editor form: the result is a bare line feed when two or more pieces begin with one;
// otherwise the join. An absent piece is an empty one. `outstring` must not be one of the
// pieces.
void combistring(std::string& outstring, std::string_view string1, std::string_view string2 = {},
                 std::string_view string3 = {});

// Combiner form: combined_line written out.
void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3, int filecount);

} // namespace listtools
