// Comparison without regard to case, where only the letters a to z are folded: every other
// byte, those above 0x7F included, must match exactly.
#pragma once

#include <string_view>

namespace listtools {

constexpr char fold_a_z(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool fold_equal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (fold_a_z(a[k]) != fold_a_z(b[k]))
            return false;
    return true;
}

} // namespace listtools
