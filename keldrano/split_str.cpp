#include "keldrano/split_str.hpp"

namespace keldrano {

namespace {

// A prefix of at most this many characters keeps its separator.
constexpr std::size_t short_prefix = 4;

} // namespace

void split_str(std::string& tmpString, std::string_view outString, std::size_t& j)
{
    std::size_t separator = outString.find_first_of(":\\", j);
    if (separator == std::string_view::npos) {
        tmpString.assign(outString);
        j = outString.size() + 1;
        return;
    }
    std::size_t k = separator + 1;
    if (k > short_prefix) {
        tmpString.assign(outString.substr(0, k - 1));
    } else {
        tmpString.assign(outString.substr(0, k));
        if (outString[separator] == ':') {
            tmpString += '\n';
            tmpString.append(outString.substr(0, k));
            tmpString += '\\';
        }
    }
    tmpString += '\n';
    j = k;
}

} // namespace keldrano
