// combistring in both forms: the result always ends in a line feed; it is a bare line feed
// exactly when the empty-line test passes; otherwise it holds the pieces' characters in order
// with at most one line feed taken from the end of each of the first two and one added at the
// end. Where each piece holds a line feed only at its end, as lines read and texts do, it is the
// three pieces without their line feeds and then one. Input: a byte for `filecount`, then the
// three pieces, separated by NUL bytes.
#include "lib/combistring.hpp"
#include "fuzz/fuzz_support.hpp"

#include <algorithm>
#include <string>

namespace {

using fuzzing::require;

bool starts_with_lf(std::string_view s)
{
    return s.starts_with('\n');
}

std::string without_lfs(std::string_view s)
{
    std::string t(s);
    std::erase(t, '\n');
    return t;
}

std::string_view without_final_lf(std::string_view s)
{
    return s.ends_with('\n') ? s.substr(0, s.size() - 1) : s;
}

void check_join(const std::string& out, std::string_view a, std::string_view b, std::string_view c)
{
    require(out.ends_with('\n'), "the result ends in a line feed");
    require(without_lfs(out) == without_lfs(std::string(a) + std::string(b) + std::string(c)),
            "nothing but line feeds is changed");
    std::size_t total = a.size() + b.size() + c.size();
    require(out.size() + 2 >= total && out.size() <= total + 1,
            "at most two line feeds are taken and one is added");
    auto lf_only_at_end = [](std::string_view s) {
        return without_final_lf(s).find('\n') == std::string_view::npos;
    };
    if (lf_only_at_end(a) && lf_only_at_end(b) && lf_only_at_end(c)) {
        std::string want = std::string(without_final_lf(a)) + std::string(without_final_lf(b)) +
                           std::string(without_final_lf(c)) + "\n";
        require(out == want, "lines join without their line feeds, then one");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    int filecount = in.byte() % 4;
    std::string_view a = in.part('\0'), b = in.part('\0'), c = in.rest();
    int empty_lines = starts_with_lf(a) + starts_with_lf(b) + starts_with_lf(c);

    std::string out = "held";
    listtools::combistring(out, a, b, c);
    if (empty_lines >= 2)
        require(out == "\n", "two empty lines or more give a bare line feed");
    else
        check_join(out, a, b, c);

    std::string absent = "held";
    listtools::combistring(absent, a);
    std::string empty = "held";
    listtools::combistring(empty, a, "", "");
    require(absent == empty, "an absent piece is an empty one");

    out = "held";
    listtools::combistring(out, a, b, c, filecount);
    if (empty_lines == filecount)
        require(out == "\n", "as many empty lines as files give a bare line feed");
    else
        check_join(out, a, b, c);
    return 0;
}
