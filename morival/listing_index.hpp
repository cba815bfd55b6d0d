// The reference listing read once, with two indexes that answer the component loop's searches
// exactly as reading the listing line by line from a position would: the same line found, the
// same line left held, the same position and end-of-file state afterwards.
#pragma once

#include "lib/text_stream.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morival {

class ListingIndex {
  public:
    // Where the next read of the listing starts, and its end-of-file state.
    struct Cursor {
        std::uint64_t pos = 0;
        bool eof = false;
    };

    // `text` is the listing as its reads deliver it: CRs dropped, cut at a Ctrl-Z.
    explicit ListingIndex(std::string text);

    // Reads the rest of the listing from its start.
    static ListingIndex load(listtools::TextReader& dirlist);

    // The header search: unless `held` already contains `path`, reads lines until one ends with
    // `path` (a root header that ends in ":\" read as ending in ":"), or the data ends. `held`
    // is left with the last line read, rewritten; a read that finds nothing leaves it as it was.
    // Returns whether `held` now contains `path`.
    bool find_header(Cursor& cursor, std::string_view path, std::string& held) const;

    // The entry search: reads lines until the NAME.EXT of one equals `name` with a to z folded,
    // or the data ends. `held` is left as by find_header. Returns whether the NAME.EXT of the
    // last line looked at equals `name`.
    bool find_entry(Cursor& cursor, std::string_view name, std::string& held) const;

  private:
    struct Piece {
        std::uint64_t begin;
        std::uint64_t end;
    };

    // One key per line worth finding: its hash in the high bits, its offset in the low bits,
    // sorted, so that the lines of one key lie together in the order of the listing.
    class KeyIndex {
      public:
        void reserve(std::size_t n) { keys_.reserve(n); }
        void add(std::uint64_t hash, std::uint64_t offset, unsigned offset_bits);
        void sort();
        // The offsets of the lines with this hash, from `from` on, in listing order.
        template <class Visit>
        bool visit_from(std::uint64_t hash, std::uint64_t from, unsigned offset_bits,
                        Visit&& visit) const;

      private:
        std::vector<std::uint64_t> keys_;
    };

    Piece piece_at(std::uint64_t begin) const;
    std::string_view text_of(Piece p) const {
        return std::string_view(text_).substr(p.begin, p.end - p.begin);
    }
    // The reads from the cursor to the end of the data found nothing: the last line is held
    // (when any was left to read) and the end-of-file state is set.
    void run_to_end(Cursor& cursor, std::string& held, bool rewrite_root) const;
    bool sets_eof(Piece p) const;

    std::string text_;
    unsigned offset_bits_ = 1;
    std::uint64_t last_begin_ = 0;
    KeyIndex headers_;
    KeyIndex entries_;
};

} // namespace morival
