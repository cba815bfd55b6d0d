#pragma once

#include <array>
#include <string>
#include <string_view>

namespace morival {

// The components of one list line: 31 slots of at most 256 characters each.
inline constexpr std::size_t slot_count = 31;
inline constexpr std::size_t slot_width = 256;
using Slots = std::array<std::string, slot_count>;

// Cuts a list line into its path components, from slot 0 upwards, and sets `last_slot` to the
// number of cutting steps made minus one; a line that gives no step leaves it as it was. Whatever
// stands before the first separator is never a component (the drive, or the first directory
// of a relative path). The caller empties the slots beforehand.
void split_path(std::string_view list_line, Slots& slots, int& last_slot);

} // namespace morival
