// The reference listing read once, with two indexes that answer the component loop's searches
// exactly as reading the listing line by line from a position would: the same line found, the
// same line left held, the same position and end-of-file state afterwards.
#pragma once

#include "morival/key_index.hpp"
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
