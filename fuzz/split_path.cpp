// split_path on any line: never more than 31 slots of 256 characters, no backslash in a slot,
// every slot taken from the line, none written past the count. And on a path built from the
// input, its components come back in order: at most 30 with the count equal to their number,
// from 31 on the first 31 with the count 30, each cut to 256 characters. Input: a byte choosing
// the form of the built path, then the components, separated by backslashes.
#include "morival/split_path.hpp"
#include "fuzz/fuzz_support.hpp"

#include <array>
#include <string>
#include <vector>

namespace {

using fuzzing::require;
using morival::slot_count;
using morival::slot_width;
using morival::Slots;

void check_any_line(std::string_view line)
{
    Slots slots;
    int count = -1;
    morival::split_path(line, slots, count);
    if (line.empty()) {
        require(count == -1, "an empty line leaves the count as it was");
        return;
    }
    require(count >= 0 && count <= static_cast<int>(slot_count) - 1, "the count is 0 to 30");
    for (std::size_t k = 0; k < slot_count; ++k) {
        require(slots[k].size() <= slot_width, "a slot holds at most 256 characters");
        require(slots[k].find('\\') == std::string::npos, "a slot holds no backslash");
        require(line.find(slots[k]) != std::string_view::npos, "a slot is taken from the line");
        require(k <= static_cast<std::size_t>(count) || slots[k].empty(),
                "no slot past the count is written");
    }
}

// The forms a list line takes in front of its first component.
constexpr std::array<std::string_view, 5> prefixes = {"C:\\", "\\", "\"C:\\", "D:", "\\\\"};

void check_built_path(unsigned char form, std::string_view rest)
{
    std::vector<std::string> components;
    fuzzing::Input in(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    do {
        std::string c(in.part('\\'));
        for (char& ch : c)
            if (ch == ':' || ch == '"' || ch == '\n')
                ch = '_';
        components.push_back(c.empty() ? "E" : c);
    } while (!in.rest().empty());

    std::string_view prefix = prefixes[form % prefixes.size()];
    // A path that starts with two backslashes gives an empty first slot.
    if (prefix == "\\\\")
        components.insert(components.begin(), "");
    std::string line(prefix == "\\\\" ? "\\" : prefix);
    for (std::size_t k = 0; k < components.size(); ++k)
        line += (k == 0 ? "" : "\\") + components[k];
    if (prefix.front() == '"')
        line += '"';
    if (form & 0x80)
        line += '\n';

    Slots slots;
    int count = -1;
    morival::split_path(line, slots, count);
    std::size_t n = components.size();
    require(count == static_cast<int>(std::min(n, slot_count - 1)),
            "the count is the number of components, at most 30");
    for (std::size_t k = 0; k < slot_count; ++k) {
        std::string want = k < n ? components[k].substr(0, slot_width) : "";
        require(slots[k] == want, "each slot holds its component, cut to 256 characters");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    check_any_line(in.rest());
    unsigned char form = in.byte();
    check_built_path(form, in.rest());
    return 0;
}
