// Random reference listings in DIR /A /S form and short-name lists that hit and miss them,
// with the faults real and hostile files have: blocks out of order, a missing root header,
// repeated short names, short and over-long lines, odd colons and backslashes, CRs, Ctrl-Z,
// no final line feed.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace oracle {

struct GeneratedCase {
    std::string listing;
    std::string list;
    std::vector<std::string> options;
};

GeneratedCase generate_case(std::mt19937_64& random, bool pro);

} // namespace oracle
