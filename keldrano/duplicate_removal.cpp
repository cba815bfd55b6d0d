#include "keldrano/duplicate_removal.hpp"

#include "lib/fold_case.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace keldrano {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101;

// Eight bytes at once with a to z made capitals; bytes above 0x7F stay as they are.
std::uint64_t fold_word(std::uint64_t x)
{
    std::uint64_t low7 = x & (0x7F * ones);
    std::uint64_t from_a = low7 + (0x80 - 'a') * ones;
    std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;
    std::uint64_t small_letters = from_a & ~past_z & ~x & (0x80 * ones);
    return x - (small_letters >> 2);
}

// The offsets in the temporary list of the lines kept so far, in an open-addressing table of
// 8-byte slots: a slot holds 24 bits of the line's hash and its offset plus one (0 is a free
// slot). The table is cut into shards by the top bits of the hash, and each shard grows on its
// own by an eighth, so that a growth holds little more than the live slots and the load stays
// between 0.44 and 0.5: 16 to 18 bytes a kept line. Shards are made of pages of one size, which
// the heap reuses as they are freed, so that growing leaves no holes behind.
class KeptLines {
public:
    static constexpr int tag_bits = 24;
    static constexpr int offset_bits = 64 - tag_bits;
    // Offsets from here on do not fit in a slot.
    static constexpr std::uint64_t offset_limit = (std::uint64_t{1} << offset_bits) - 1;

    // Records the line at `offset` unless `same(offset)` is true for a kept line of the same
    // hash; returns whether it was recorded.
    template <class Same>
    bool add_if_new(std::uint64_t hash, std::uint64_t offset, Same&& same)
    {
        Shard& shard = shards_[shard_of(hash)];
        std::uint64_t tag = tag_of(hash);
        if (2 * (shard.used + 1) > shard.size)
            grow(shard);
        for (std::size_t k = shard.home(tag);; k = shard.next(k)) {
            std::uint64_t& slot = shard.slot(k);
            if (slot == 0) {
                slot = tag << offset_bits | (offset + 1);
                ++shard.used;
                return true;
            }
            if (slot >> offset_bits == tag && same((slot & offset_limit) - 1))
                return false;
        }
    }

    // Asks for the slot where the search for `hash` starts, so that it is in the cache by the
    // time the line is looked up.
    void prefetch(std::uint64_t hash)
    {
#if defined(__GNUC__)
        Shard& shard = shards_[shard_of(hash)];
        __builtin_prefetch(&shard.slot(shard.home(tag_of(hash))));
#else
        (void)hash;
#endif
    }

private:
    static constexpr int shard_bits = 6;
    static constexpr std::uint64_t tag_mask = (std::uint64_t{1} << tag_bits) - 1;
    static constexpr std::size_t page_slots = 512;
    using Page = std::array<std::uint64_t, page_slots>;

    static std::size_t shard_of(std::uint64_t hash)
    {
        return hash >> (64 - shard_bits);
    }
    static std::uint64_t tag_of(std::uint64_t hash)
    {
        return (hash >> (64 - shard_bits - tag_bits)) & tag_mask;
    }

    struct Shard {
        std::vector<std::unique_ptr<Page>> pages;
        std::size_t size = 0;
        std::size_t used = 0;

        Shard() : Shard(page_slots) {}
        explicit Shard(std::size_t slots) : size(slots)
        {
            for (std::size_t k = 0; k < slots; k += page_slots)
                pages.push_back(std::make_unique<Page>());
        }
        std::uint64_t& slot(std::size_t k) { return (*pages[k / page_slots])[k % page_slots]; }
        // The tag's place scaled to the shard's size, so that any size serves.
        std::size_t home(std::uint64_t tag) const
        {
            return static_cast<std::size_t>((tag * size) >> tag_bits);
        }
        std::size_t next(std::size_t k) const { return k + 1 == size ? 0 : k + 1; }
    };

    static void grow(Shard& shard)
    {
        Shard bigger(shard.size + shard.size / 8);
        for (std::size_t k = 0; k < shard.size; ++k) {
            std::uint64_t slot = shard.slot(k);
            if (slot == 0)
                continue;
            std::size_t free = bigger.home(slot >> offset_bits);
            while (bigger.slot(free) != 0)
                free = bigger.next(free);
            bigger.slot(free) = slot;
        }
        bigger.used = shard.used;
        shard = std::move(bigger);
    }

    std::array<Shard, std::size_t{1} << shard_bits> shards_;
};

// Whether the line kept at `at` in `out` equals `line`, a to z folded and line feed included. It
// is read back in blocks, so that a long line is never held twice.
bool equals_kept(listtools::TextWriter& out, std::uint64_t at, std::string_view line,
                 std::string& stored)
{
    constexpr std::size_t block = 64 * 1024;
    // On the disk a kept line has its text, which holds no CR, then CR LF.
    std::string_view text = line.substr(0, line.size() - 1);
    constexpr std::string_view line_end = "\r\n";
    const std::size_t n = text.size() + line_end.size();
    if (at + n > out.size())
        return false;
    for (std::size_t k = 0; k < n; k += block) {
        std::size_t m = std::min(block, n - k);
        stored = out.read_back(at + k, m);
        std::string_view got = stored;
        std::string_view want = k < text.size() ? text.substr(k, m) : std::string_view();
        if (!listtools::fold_equal(got.substr(0, want.size()), want))
            return false;
        if (want.size() < m && got.substr(want.size()) !=
                                   line_end.substr(k + want.size() - text.size(), m - want.size()))
            return false;
    }
    return true;
}

} // namespace

std::uint64_t folded_hash(std::string_view line)
{
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4F;
    std::uint64_t h = line.size() * k2;
    auto mix = [&](std::uint64_t w) { h = std::rotl(h ^ (fold_word(w) * k1), 31) * k2; };
    std::size_t k = 0;
    for (; k + 8 <= line.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, line.data() + k, 8);
        mix(w);
    }
    if (k < line.size()) {
        std::uint64_t w = 0;
        std::memcpy(&w, line.data() + k, line.size() - k);
        mix(w);
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9;
    h ^= h >> 27;
    h *= 0x94D049BB133111EB;
    return h ^ (h >> 31);
}

void remove_repeated_lines(listtools::TextReader& in, listtools::TextWriter& out, LineHash hash)
{
    KeptLines kept;
    std::string line, next, stored;
    // The next line is read and its slot asked for while this one is looked up.
    bool have = in.read_line(line, listtools::whole_lines);
    std::uint64_t line_hash = have ? hash(line) : 0;
    while (have) {
        bool have_next = in.read_line(next, listtools::whole_lines);
        std::uint64_t next_hash = 0;
        if (have_next) {
            next_hash = hash(next);
            kept.prefetch(next_hash);
        }
        // Only the last line of the data can lack a line feed, and then no line before it
        // equals it.
        bool write = true;
        if (line.back() == '\n') {
            // A temporary list of a terabyte cannot be indexed; it is treated as full.
            if (out.size() >= KeptLines::offset_limit)
                throw listtools::WriteError{};
            auto same = [&](std::uint64_t at) { return equals_kept(out, at, line, stored); };
            write = kept.add_if_new(line_hash, out.size(), same);
        }
        if (write)
            out.write(line);
        line.swap(next);
        line_hash = next_hash;
        have = have_next;
    }
}

} // namespace keldrano
