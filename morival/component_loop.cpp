#include "morival/component_loop.hpp"

namespace morival {

namespace {

// Offset of the long name in an entry line; an entry line must reach one character past it.
constexpr std::size_t long_name_column = 44;

// One component's part of the rebuilt path: its long name when found, else its short name.
void append(ListLine& line, int slot, bool found, std::string_view text)
{
    line.long_path.back() = '\\';
    std::string_view name = found ? text : std::string_view(line.shortnames[slot]);
    line.long_path += name;
    line.longnames[slot].assign(found ? name.substr(0, slot_width) : name);
    if (!found)
        line.misses.push_back({static_cast<std::size_t>(slot), line.long_path.size()});
    line.long_path += '\n';
}

// The components a line shares from its first on with a line looked up before: the state
// they reached is taken from the memo. Returns the slot the searches go on from. The line held
// between two components never counts: it holds no line feed, so the header search never finds
// the path, which ends in one, in it, and either reads a line or sets the end-of-file state,
// after which the entry search reads nothing.
int replay(ListingSearch& listing, PrefixMemo& memo, ListLine& line, PrefixMemo::Id& id)
{
    int slot = 0;
    PrefixMemo::Step step{};
    for (; line.looks_up(slot) && memo.find(id, line.shortnames[slot], id, step); ++slot)
        append(line, slot, step.found, step.text);
    if (slot > 0)
        listing.go_to(step.place);
    return slot;
}

} // namespace

void component_loop(ListingSearch& listing, bool pro, ListLine& line, PrefixMemo* memo)
{
    listing.rewind();
    line.misses.clear();
    std::string& held = line.held;
    held.clear();
    if (!listing.returns())
        memo = nullptr;
    PrefixMemo::Id id = PrefixMemo::start;
    int slot = 0;
    if (memo != nullptr) {
        memo->make_room();
        slot = replay(listing, *memo, line, id);
    }
    for (; line.looks_up(slot); ++slot) {
        const std::string& shortname = line.shortnames[slot];
        if (pro)
            listing.rewind();
        listing.find_header(line.long_path, held);
        bool found = listing.find_entry(shortname, held);
        // The long name is whatever stands from column 44 on, whether the name matched or not.
        if (!held.empty() && held.back() == '\n')
            held.pop_back();
        if (held.size() <= long_name_column)
            found = false;
        if (held.size() >= long_name_column)
            held.erase(0, long_name_column);
        append(line, slot, found, held);
        // Only a directory's state can be where a later line goes on from.
        if (memo != nullptr && line.looks_up(slot + 1))
            id = memo->add(id, shortname, {found, found ? held : "", listing.place()});
        if (found)
            held.clear();
    }
    line.looked_up = slot;
}

} // namespace morival
