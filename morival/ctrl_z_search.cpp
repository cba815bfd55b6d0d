/*
 * Splits the bytes into 4 MiB parts searched in parallel, then cuts at the earliest hit, or
 * returns them whole if there is none.
 */
#include "morival/ctrl_z_search.hpp"

#include "lib/byte_scan.hpp"

#include <vector>

namespace morival {

std::string_view up_to_ctrl_z(std::string_view bytes, Workers& workers)
{
    constexpr std::size_t part = std::size_t{4} << 20;
    std::size_t parts = (bytes.size() + part - 1) / part;
    std::vector<std::size_t> found(parts, std::string_view::npos);
    // Each task writes its own element of found, so no lock is needed.
    workers.run(parts, [&](std::size_t k, unsigned) {
        found[k] = listtools::find_ctrl_z(bytes.substr(k * part, part));
    });
    for (std::size_t k = 0; k < parts; ++k)
        if (found[k] != std::string_view::npos)
            return bytes.substr(0, k * part + found[k]);
    return bytes;
}

} // namespace morival
