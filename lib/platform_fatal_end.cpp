/*
 * Forwards to the inline globals that the fatal-end handlers read without a lock.
 */
#include "lib/platform.hpp"
#include "lib/platform_mapping_guard.hpp"

namespace listtools::platform {

void guard_mapping(const char* data, std::size_t size)
{
    mapping_guard.set(data, size);
}

void remove_at_fatal_end(const std::string& path)
{
    fatal_end_files.add(path);
}

void forget_at_fatal_end(const std::string& path)
{
    // Clears every slot holding this path, so one call undoes repeated registrations.
    fatal_end_files.forget(path);
}

} // namespace listtools::platform
