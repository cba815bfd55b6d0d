/*
 * Steps form a tree kept in three flat stores: steps_ holds the records, chars_ their names and
 * texts, and table_ leads from a parent and a short name to an id. An id is the record's index
 * plus one, which leaves 0 for the start and for a free slot. A line is walked by passing the id
 * that find or add gave for one component as the parent of the next, with make_room called before
 * the line begins.
 */
#include "morival/prefix_memo.hpp"

#include <algorithm>
#include <cstring>

namespace morival {

namespace {

constexpr std::size_t first_table = 1024;

} // namespace

std::uint32_t PrefixMemo::hash_of(Id parent, std::string_view shortname)
{
    std::uint64_t h = (parent + 1) * 0x9E3779B97F4A7C15ull ^ shortname.size();
    std::size_t k = 0;
    for (; k + 8 <= shortname.size(); k += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, shortname.data() + k, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, shortname.data() + k, shortname.size() - k);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(h >> 32);
}

bool PrefixMemo::find(Id parent, std::string_view shortname, Id& id, Step& step) const
{
    if (table_.empty())
        return false;
    std::uint64_t hash = hash_of(parent, shortname);
    std::size_t mask = table_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint64_t slot = table_[at];
        if (slot == 0)
            return false;
        // An unequal hash rules the record out; an equal one still needs parent and name compared,
        // as two keys can share 32 bits.
        if (slot >> 32 != hash)
            continue;
        const Kept& kept = steps_[(slot & 0xFFFFFFFF) - 1];
        if (kept.parent != parent ||
            std::string_view(chars_).substr(kept.name_at, kept.name_size) != shortname)
            continue;
        id = static_cast<Id>(slot & 0xFFFFFFFF);
        // The text points into chars_, so it holds only until the next add or make_room.
        step = {kept.found,
                std::string_view(chars_).substr(kept.text_at, kept.text_size),
                {kept.pos, kept.eof}};
        return true;
    }
}

void PrefixMemo::grow()
{
    // Sizes stay powers of two, as the masks need: with 1024 slots, the 513th step doubles the
    // table to 2048.
    std::vector<std::uint64_t> table(table_.empty() ? first_table : 2 * table_.size());
    std::size_t mask = table.size() - 1;
    for (std::uint64_t slot : table_)
        if (slot != 0) {
            std::size_t at = (slot >> 32) & mask;
            while (table[at] != 0)
                at = (at + 1) & mask;
            table[at] = slot;
        }
    table_.swap(table);
}

// Call it only after find has failed for the same key: nothing here looks for a duplicate.
PrefixMemo::Id PrefixMemo::add(Id parent, std::string_view shortname, const Step& step)
{
    // At most half the slots taken keeps the probes short.
    if (2 * (steps_.size() + 1) > table_.size())
        grow();
    Kept kept{parent,
              static_cast<std::uint32_t>(chars_.size()),
              static_cast<std::uint32_t>(chars_.size() + shortname.size()),
              static_cast<std::uint32_t>(step.text.size()),
              step.place.pos,
              static_cast<std::uint16_t>(shortname.size()),
              step.found,
              step.place.eof};
    chars_ += shortname;
    chars_ += step.text;
    steps_.push_back(kept);
    std::uint64_t hash = hash_of(parent, shortname);
    std::size_t mask = table_.size() - 1;
    std::size_t at = hash & mask;
    while (table_[at] != 0)
        at = (at + 1) & mask;
    table_[at] = hash << 32 | steps_.size();
    return static_cast<Id>(steps_.size());
}

void PrefixMemo::make_room()
{
    // Two slots are counted for each step, as in a table half full. Clearing keeps the table's
    // size, so later lines need not grow it again.
    if (steps_.size() * (sizeof(Kept) + 2 * sizeof(std::uint64_t)) + chars_.size() <= budget_)
        return;
    steps_.clear();
    chars_.clear();
    std::fill(table_.begin(), table_.end(), 0);
}

int PrefixMemo::held_components(const ListLine& line) const
{
    Id id = start;
    Step step;
    int slot = 0;
    while (line.looks_up(slot) && find(id, line.shortnames[slot], id, step))
        ++slot;
    return slot;
}

} // namespace morival
