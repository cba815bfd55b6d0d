// Joins up to three pieces into one line that ends in a line feed.
#pragma once

#include <string>
#include <string_view>

namespace listtools {

// List editor form: the result is a bare line feed when two or more pieces begin with one.
// Otherwise piece 1 loses one line feed at its end, piece 2 is appended and the text so far
// loses one line feed at its end again, piece 3 is appended, and a line feed is added unless
// the text already ends in one. An absent piece is an empty one. `outstring` must not be one
// of the pieces.
void combistring(std::string& outstring, std::string_view string1, std::string_view string2 = {},
                 std::string_view string3 = {});

// Combiner form: the result is a bare line feed when exactly `filecount` pieces begin with a
// line feed, that is when every line read from a file is an empty line.
void combistring(std::string& outstring, std::string_view string1, std::string_view string2,
                 std::string_view string3, int filecount);

} // namespace listtools
