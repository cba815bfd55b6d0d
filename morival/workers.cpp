/*
 * Turns the listing's size into a thread count capped by the usable cores, or ignores the size.
 */
#include "morival/workers.hpp"

#include <algorithm>

namespace morival {

unsigned threads_for_listing(std::size_t listing_bytes)
{
    constexpr std::size_t bytes_a_thread = std::size_t{1} << 20;
    // 2.5 MiB gives 1 + 2 = 3 threads, if there are as many cores.
    return static_cast<unsigned>(
        std::min<std::size_t>(listtools::usable_cores(), 1 + listing_bytes / bytes_a_thread));
}

unsigned every_core(std::size_t)
{
    return listtools::usable_cores();
}

} // namespace morival
