// The reference listing read once, with two indexes that answer the component loop's searches
// exactly as reading the listing line by line from a position would: the same line found, the
// same line left held, the same position and end-of-file state afterwards.
#pragma once

#include "lib/mechanisms.hpp"
#include "morival/workers.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morival {

class ListingIndex {
public:
    // Where the next read of the listing starts (an offset in its raw bytes), and its
    // end-of-file state; with room for the lines a search looks at, kept from one to the next.
    struct Cursor {
        std::uint64_t pos = 0;
        bool eof = false;
        std::string line;
        std::string folded;
    };

    // The listing's bytes up to its first Ctrl-Z, CRs still in them; every position below is a
    // position in them. They must outlive the index. Keys them on the threads of `workers`.
    ListingIndex(std::string_view bytes, Workers& workers);

    // The header search: unless `held` already contains `path`, reads lines until one ends with
    // `path` (a root header that ends in ":\" read as ending in ":"), or the data ends. `held`
    // is left with the last line read, rewritten; a read that finds nothing leaves it as it was.
    // Returns whether `held` now contains `path`.
    bool find_header(Cursor& cursor, std::string_view path, std::string& held) const;

    // The entry search: reads lines until the NAME.EXT of one equals `name` with a to z folded,
    // or the data ends. `held` is left as by find_header. Returns whether the NAME.EXT of the
    // last line looked at equals `name`.
    bool find_entry(Cursor& cursor, std::string_view name, std::string& held) const;

    // Starts fetching what the entry searches for `names` will read first: the places of their
    // keys and the lines they name, each step for all names before the next.
    void fetch_ahead_for(std::span<const std::string_view> names) const;

private:
    // One line as a read delivers it: its raw extent and whether it ran into the end of the data.
    struct Piece {
        std::uint64_t begin;
        std::uint64_t end;
        bool sets_eof;
    };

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

    // Every line from `from` to `to` that delivers characters: its offset, its text without a
    // final line feed, whether it has one, and whether the text holds a backslash. `from` is 0 or
    // just after a line feed.
    template <class Visit>
    void walk(std::uint64_t from, std::uint64_t to, Visit&& visit) const;
    std::vector<std::uint64_t> chunk_bounds(unsigned threads) const;
    // The headers whose key does not start with ":\", which only a long name with a colon
    // gives: indexed the first time they are asked for.
    const KeyIndex& colon_headers() const;
    Piece piece_at(std::uint64_t begin) const;
    bool plain_line(std::uint64_t begin, std::string_view& body, std::uint64_t& end,
                    bool& backslash) const;
    // The line that begins at `begin`, as a read delivers it.
    void fetch(std::uint64_t begin, Piece& piece, std::string& line) const;
    void text_of(Piece p, std::string& line) const;
    // The reads from the cursor to the end of the data found nothing: the last line is held
    // (when any was left to read) and the end-of-file state is set.
    void run_to_end(Cursor& cursor, std::string& held, bool rewrite_root) const;

    std::string_view bytes_;
    // Where the last line that delivers any character begins: trailing CRs deliver nothing.
    static constexpr std::uint64_t no_line = ~std::uint64_t{0};
    std::uint64_t last_line_ = no_line;
    KeyIndex headers_;
    KeyIndex entries_;
    mutable std::once_flag colon_headers_made_;
    mutable std::optional<KeyIndex> colon_headers_;
};

} // namespace morival
