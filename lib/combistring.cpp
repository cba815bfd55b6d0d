/*
 * Builds a joined line in the caller's string: each form chooses the parts, and one helper copies
 * them out with the line feed.
 */
#include "lib/combistring.hpp"

namespace listtools {

namespace {

// The parts still point into the pieces, so `out` must not hold them.
void assign(std::string& out, const JoinedLine& line)
{
    out.assign(line.part1);
    out.append(line.part2);
    out.append(line.part3);
    out.push_back('\n');
}

} // namespace

void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3)
{
    if (empty_lines(string1, string2, string3) >= 2)
        assign(outstring, {});
    else
        assign(outstring, joined_line(string1, string2, string3));
}

void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3, int filecount)
{
    assign(outstring, combined_line(string1, string2, string3, filecount));
}

} // namespace listtools
