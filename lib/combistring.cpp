#include "lib/combistring.hpp"

namespace listtools {

namespace {

int count_empty_lines(std::string_view a, std::string_view b, std::string_view c)
{
    auto starts_with_lf = [](std::string_view s) { return !s.empty() && s.front() == '\n'; };
    return starts_with_lf(a) + starts_with_lf(b) + starts_with_lf(c);
}

void drop_one_line_feed(std::string& s)
{
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
}

void join(std::string& out, std::string_view string1, std::string_view string2,
          std::string_view string3)
{
    out.assign(string1);
    drop_one_line_feed(out);
    out.append(string2);
    drop_one_line_feed(out);
    out.append(string3);
    if (out.empty() || out.back() != '\n')
        out.push_back('\n');
}

} // namespace

void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3)
{
    if (count_empty_lines(string1, string2, string3) >= 2)
        outstring.assign(1, '\n');
    else
        join(outstring, string1, string2, string3);
}

void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3, int filecount)
{
    if (count_empty_lines(string1, string2, string3) == filecount)
        outstring.assign(1, '\n');
    else
        join(outstring, string1, string2, string3);
}

} // namespace listtools
