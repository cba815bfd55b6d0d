/*
 * Cuts one piece per call, with j carrying the position to the next call.
 */
#include "keldrano/split_str.hpp"

namespace keldrano {

namespace {

// A prefix of at most this many characters keeps its separator.
constexpr std::size_t short_prefix = 4;

} // namespace

void split_str(std::string& piece, std::string_view line, std::size_t& j)
{
    std::size_t separator = line.find_first_of(":\\", j);
    if (separator == std::string_view::npos) {
        piece.assign(line);
        // The line brings its own line feed, and a j past its end stops split_loop().
        j = line.size() + 1;
        return;
    }
    std::size_t k = separator + 1;
    // k counts the separator too: "abc\" has 4 and keeps it, "abcd\" has 5 and loses it.
    if (k > short_prefix) {
        piece.assign(line.substr(0, k - 1));
    } else {
        piece.assign(line.substr(0, k));
        if (line[separator] == ':') {
            piece += '\n';
            piece.append(line.substr(0, k));
            piece += '\\';
        }
    }
    piece += '\n';
    j = k;
}

} // namespace keldrano
