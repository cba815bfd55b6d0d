/*
 * Cuts the drive prefix in two in-place erases; text without a colon passes unchanged.
 */
#include "lib/no_drive.hpp"

namespace listtools {

void no_drive(std::string& path)
{
    if (std::size_t root = path.find(":\\"); root != std::string::npos)
        path.erase(0, root + 2);
    // C:\D:x is D:x by now and ends as x, while C:\D:\x stays D:\x.
    if (path.find(":\\") == std::string::npos) {
        if (std::size_t colon = path.find(':'); colon != std::string::npos)
            path.erase(0, colon + 1);
    }
}

} // namespace listtools
