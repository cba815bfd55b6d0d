// no_drive on any path: the result is a tail of the path, never longer; a path without a colon
// stays as it is, one with a colon always loses at least that colon, and a line feed at the end
// stays.
#include "lib/no_drive.hpp"
#include "fuzz/fuzz_support.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    const std::string path(reinterpret_cast<const char*>(data), size);
    std::string result = path;
    listtools::no_drive(result);
    require(result.size() <= path.size(), "the path never grows");
    require(path.ends_with(result), "the result is a tail of the path");
    if (path.find(':') == std::string::npos)
        require(result == path, "a path without a colon stays as it is");
    else
        require(result.size() < path.size(), "a path with a colon loses at least that colon");
    if (path.ends_with('\n'))
        require(result.ends_with('\n'), "a line feed at the end stays");
    return 0;
}
