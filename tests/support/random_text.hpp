// Text that meets the reading rules at every turn, for tests that hold a reader against a
// reference over many inputs: runs of characters broken by line feeds, lone CRs and, when
// asked for, Ctrl-Z.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace testing_support {

// At least `size` bytes. One run in `long_one_in` is up to `long_run` characters long, so that
// lines cross any limit and block size; the others are shorter than 40.
inline std::string random_text(std::mt19937& random, std::size_t size, bool ctrl_z,
                               unsigned long_one_in, std::size_t long_run)
{
    constexpr std::string_view breaks = "ab\n\n\r\x1A";
    std::string bytes;
    while (bytes.size() < size) {
        bytes.append(random() % long_one_in == 0 ? random() % long_run : random() % 40, 'x');
        bytes += breaks[random() % (ctrl_z ? breaks.size() : breaks.size() - 1)];
    }
    return bytes;
}

} // namespace testing_support
