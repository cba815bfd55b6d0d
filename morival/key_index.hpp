// The keys of the listing's lines, sorted side by side in partitions, with a tagged table of
// their hashes in front.
#pragma once

#include "lib/mechanisms.hpp"
#include "morival/workers.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace morival {

// An allocator that leaves what a vector grows by unwritten, for arrays that are filled
// side by side: their pages are placed by the threads that fill them, not zeroed first.
template <class T>
struct LeftUnwritten : std::allocator<T> {
    template <class U>
    void construct(U* place) noexcept
    {
        if constexpr (listtools::mechanisms::unzeroed_allocator)
            ::new (static_cast<void*>(place)) U;
        else
            ::new (static_cast<void*>(place)) U();
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
using Keys = std::vector<std::uint64_t, LeftUnwritten<std::uint64_t>>;
using Starts = std::vector<std::uint32_t, LeftUnwritten<std::uint32_t>>;

// One key per line worth finding: its hash in the high bits, its offset in the low bits,
// sorted, so that the lines of one key lie together in the order of the listing.
class KeyIndex {
public:
    explicit KeyIndex(unsigned offset_bits) : offset_bits_(offset_bits) {}
    void reserve(std::size_t n) { keys_.reserve(n); }
    void add(std::uint64_t hash, std::uint64_t offset)
    {
        keys_.push_back((hash << offset_bits_) | offset);
    }
    // The keys of all `parts`, which are emptied, sorted on the threads of `workers`, with
    // where each bucket of equal top bits starts.
    void join_sorted(std::vector<KeyIndex>& parts, Workers& workers);
    // The offsets of the lines with this hash, from `from` on, in listing order, until
    // `visit` returns true. Once tagged, lines of other hashes may be visited too, that
    // `visit` must turn down.
    template <class Visit>
    bool visit_from(std::uint64_t hash, std::uint64_t from, Visit&& visit) const;
    // An open-addressing table over the sorted keys, a slot for each hash: a short tag of
    // the hash beside the offset of its line, so that a hash of one line is found with one
    // fetch. Only a hash of more lines goes on to the sorted keys, the only ones kept.
    void make_tag_table();
    // The bucket of a hash, where its keys start, and the offset of the first of them.
    std::uint64_t bucket_of(std::uint64_t hash) const
    {
        return (hash << offset_bits_) >> (64 - bucket_bits_);
    }
    const std::uint32_t* start_of(std::uint64_t bucket) const { return &starts_[bucket]; }
    const std::uint64_t* key_at(std::uint32_t start) const { return keys_.data() + start; }
    // The offset of the first line with this hash, looked for from `start`, the start of
    // its bucket; none when no line has the hash.
    std::optional<std::uint64_t> first_offset(std::uint64_t hash, std::uint32_t start) const
    {
        std::uint64_t key_hash = hash << offset_bits_;
        std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
        std::size_t k = start;
        while (k < keys_.size() && (keys_[k] & ~offset_mask) < key_hash)
            ++k;
        if (k == keys_.size() || (keys_[k] & ~offset_mask) != key_hash)
            return std::nullopt;
        return keys_[k] & offset_mask;
    }
    std::size_t size() const { return keys_.size(); }

private:
    template <class Visit>
    bool visit_sorted(std::uint64_t key_hash, std::uint64_t from, Visit&& visit) const;
    std::size_t slot_of(std::uint64_t key_hash) const;

    static constexpr std::uint64_t empty_slot = ~std::uint64_t{0};
    unsigned offset_bits_;
    Keys keys_;
    Keys slots_;
    unsigned bucket_bits_ = 1;
    Starts starts_ = {0, 0, 0};
};

template <class Visit>
bool KeyIndex::visit_from(std::uint64_t hash, std::uint64_t from, Visit&& visit) const
{
    std::uint64_t key_hash = hash << offset_bits_;
    if (slots_.empty())
        return visit_sorted(key_hash, from, visit);
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    std::uint64_t many = std::uint64_t{1} << offset_bits_;
    std::uint64_t tag = (key_hash << 1) & ~(many | offset_mask);
    for (std::size_t at = slot_of(key_hash);; at = at + 1 == slots_.size() ? 0 : at + 1) {
        std::uint64_t slot = slots_[at];
        if (slot == empty_slot)
            return false;
        if ((slot & ~(many | offset_mask)) != tag)
            continue;
        if ((slot & many) != 0) {
            if (visit_sorted(key_hash, from, visit))
                return true;
        } else if ((slot & offset_mask) >= from && visit(slot & offset_mask)) {
            return true;
        }
    }
}

template <class Visit>
bool KeyIndex::visit_sorted(std::uint64_t key_hash, std::uint64_t from, Visit&& visit) const
{
    std::uint64_t bucket = key_hash >> (64 - bucket_bits_);
    auto end = keys_.begin() + starts_[bucket + 1];
    auto it = std::lower_bound(keys_.begin() + starts_[bucket], end, key_hash | from);
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    for (; it != end && (*it & ~offset_mask) == key_hash; ++it)
        if (visit(*it & offset_mask))
            return true;
    return false;
}

// A slot is a key moved up one bit, losing the hash's top bit: the bit that frees above the
// offset marks a hash of more lines. No line begins at the highest offset, so all ones is free.
// A hash's probes start where its top bits fall in the table.
inline std::size_t KeyIndex::slot_of(std::uint64_t key_hash) const
{
    return static_cast<std::size_t>(((key_hash >> 32) * slots_.size()) >> 32);
}

inline unsigned offset_bits_for(std::size_t size)
{
    return std::max(1u, static_cast<unsigned>(std::bit_width(size)));
}

} // namespace morival
