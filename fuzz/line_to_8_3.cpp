// line_to_8_3 on any line: at most 16 characters (12, a dot and 3), no blank, nothing for a
// line that begins with a blank. And on an entry line built in the listing's columns from the
// input, it gives back NAME.EXT, or NAME alone for a blank extension. Input: a byte for the
// name's length, one for the extension's, then their characters and the rest of the line.
#include "morival/line_to_8_3.hpp"
#include "fuzz/fuzz_support.hpp"

#include <string>

namespace {

using fuzzing::require;

void check_any_line(std::string_view line)
{
    std::string name = "held";
    morival::line_to_8_3(name, line);
    require(name.size() <= 16, "NAME.EXT holds at most 16 characters");
    require(name.find(' ') == std::string::npos, "NAME.EXT holds no blank");
    if (line.starts_with(' '))
        require(name.empty(), "a line that begins with a blank gives nothing");
}

// `n` characters from the input for a name or extension: no blank or line feed in them.
std::string take(fuzzing::Input& in, std::size_t n, char filler)
{
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        char c = static_cast<char>(in.byte());
        s += (c == ' ' || c == '\n') ? filler : c;
    }
    return s;
}

void check_entry_line(fuzzing::Input in)
{
    std::size_t name_length = 1 + in.byte() % 8;
    std::size_t extension_length = in.byte() % 4;
    std::string name = take(in, name_length, 'N');
    std::string extension = take(in, extension_length, 'E');
    std::string line = name + std::string(8 - name.size(), ' ') + ' ' + extension +
                       std::string(3 - extension.size(), ' ');
    line.append(in.rest());
    std::string got;
    morival::line_to_8_3(got, line);
    require(got == (extension.empty() ? name : name + "." + extension),
            "an entry line gives its NAME.EXT");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    check_any_line(in.rest());
    check_entry_line(in);
    return 0;
}
