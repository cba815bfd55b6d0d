#include "morival/component_loop.hpp"

namespace morival {

namespace {

// Offset of the long name in an entry line; an entry line must reach one character past it.
constexpr std::size_t long_name_column = 44;

} // namespace

void component_loop(ListingSearch& listing, bool pro, ListLine& line)
{
    listing.rewind();
    line.misses.clear();
    std::string& held = line.held;
    held.clear();
    int slot = 0;
    for (; slot <= line.last_slot && !line.shortnames[slot].empty(); ++slot) {
        const std::string& shortname = line.shortnames[slot];
        if (pro)
            listing.rewind();
        listing.find_header(line.long_path, held);
        bool found = listing.find_entry(shortname, held);
        // The long name is whatever stands from column 44 on, whether the name matched or not.
        if (!held.empty() && held.back() == '\n')
            held.pop_back();
        line.long_path.back() = '\\';
        if (found && held.size() > long_name_column) {
            std::string_view long_name = std::string_view(held).substr(long_name_column);
            line.long_path += long_name;
            line.longnames[slot].assign(long_name.substr(0, slot_width));
            held.clear();
        } else {
            // What is left of the line is held for the next header search.
            if (held.size() >= long_name_column)
                held.erase(0, long_name_column);
            line.long_path += shortname;
            line.longnames[slot] = shortname;
            line.misses.push_back({static_cast<std::size_t>(slot), line.long_path.size()});
        }
        line.long_path += '\n';
    }
    line.looked_up = slot;
}

} // namespace morival
