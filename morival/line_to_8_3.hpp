#pragma once

#include <string>
#include <string_view>

namespace morival {

// The NAME.EXT of a listing line: the name ends at the first blank of the line's first 12
// characters, the extension is the last three of them up to their first blank. A line that
// begins with a blank (a header, volume or total line) gives an empty result.
void line_to_8_3(std::string& name_8_3, std::string_view line);

} // namespace morival
