// What the component loop reached after the first components of a line. The listing is searched
// from its top for every line, so that state depends on those components alone: a line that
// starts like an earlier one takes it from here instead of searching again.
#pragma once

#include "morival/listing_lookup.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morival {

class PrefixMemo {
public:
    // Names a step; `start` is the path of no component yet, from which every line starts.
    using Id = std::uint32_t;
    static constexpr Id start = 0;

    // The state one component further than the step `parent`.
    struct Step {
        bool found;
        std::string_view text; // the long name when found
        ListingSearch::Place place;
    };

    // Room for about `budget` bytes of steps.
    explicit PrefixMemo(std::size_t budget) : budget_(budget) {}

    // The step from `parent` on `shortname` and its id, or false.
    bool find(Id parent, std::string_view shortname, Id& id, Step& step) const;

    // Keeps the step from `parent` on `shortname` and returns its id.
    Id add(Id parent, std::string_view shortname, const Step& step);

    // Called before a line: forgets every step once the budget is spent, so that the steps of
    // one line never lose their parent.
    void make_room();

    // How many of the first components of `line` are held.
    int held_components(const ListLine& line) const;

private:
    struct Kept {
        Id parent;
        std::uint32_t name_at;
        std::uint32_t text_at;
        std::uint32_t text_size;
        std::uint64_t pos;
        std::uint16_t name_size;
        bool found;
        bool eof;
    };

    static std::uint32_t hash_of(Id parent, std::string_view shortname);
    void grow();

    std::size_t budget_;
    std::vector<Kept> steps_;
    // The names and texts of the steps, one after the other.
    std::string chars_;
    // Open addressing over the steps: a hash in the high half, the step's id in the low half,
    // which is 0 in a free slot.
    std::vector<std::uint64_t> table_;
};

} // namespace morival
