#include "morival/listing_index.hpp"

#include "lib/byte_scan.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_rules.hpp"
#include "morival/line_to_8_3.hpp"
#include "morival/listing_keys.hpp"
#include "morival/workers.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace morival {

using listtools::read_limit;

ListingIndex::ListingIndex(std::string_view bytes, Workers& workers)
    : bytes_(bytes), headers_(offset_bits_for(bytes_.size())),
      entries_(offset_bits_for(bytes_.size()))
{
    // Lines are cut the same from any line feed on, so parts of the listing that begin after
    // one are keyed side by side, then joined in listing order.
    std::vector<std::uint64_t> bounds = chunk_bounds(workers.most());
    std::size_t chunks = bounds.size() - 1;
    std::vector<KeyIndex> headers(chunks, headers_), entries(chunks, entries_);
    std::vector<std::uint64_t> last(chunks, no_line);
    workers.run(chunks, [&](std::size_t c, unsigned) {
        std::string line;
        entries[c].reserve((bounds[c + 1] - bounds[c]) / 48 + 16);
        walk(bounds[c], bounds[c + 1],
             [&](std::uint64_t begin, std::string_view body, bool has_lf, bool backslash) {
                 last[c] = begin;
                 if (std::string_view key = plain_header_key(body, has_lf, backslash); !key.empty())
                     headers[c].add(hash_bytes(key), begin);
                 std::uint64_t hash;
                 if (body.size() >= 12) {
                     if (entry_hash(body, hash))
                         entries[c].add(hash, begin);
                     return;
                 }
                 line.assign(body);
                 if (has_lf)
                     line += '\n';
                 if (Name83 name = entry_key(line); name.size > 0)
                     entries[c].add(hash_name(name.view()), begin);
             });
    });
    for (std::size_t c = 0; c < chunks; ++c)
        if (last[c] != no_line)
            last_line_ = last[c];
    headers_.join_sorted(headers, workers);
    entries_.join_sorted(entries, workers);
    if constexpr (listtools::mechanisms::tagged_headers)
        headers_.make_tag_table();
}

// Four parts for every thread, of at least 1 MiB, every part after the first beginning right
// after a line feed. Parts smaller than a thread's share let the keys of those already joined
// go while the others are joined, so that the keys are held little more than once.
std::vector<std::uint64_t> ListingIndex::chunk_bounds(unsigned threads) const
{
    constexpr std::uint64_t min_chunk = 1u << 20;
    std::uint64_t parts =
        std::clamp<std::uint64_t>(bytes_.size() / min_chunk, 1, 4 * std::max(1u, threads));
    std::vector<std::uint64_t> bounds = {0};
    for (std::uint64_t k = 1; k < parts; ++k) {
        std::size_t lf = bytes_.find('\n', bytes_.size() / parts * k);
        if (lf == std::string_view::npos)
            break;
        if (lf + 1 > bounds.back())
            bounds.push_back(lf + 1);
    }
    bounds.push_back(bytes_.size());
    return bounds;
}

const KeyIndex& ListingIndex::colon_headers() const
{
    std::call_once(colon_headers_made_, [&] {
        std::vector<KeyIndex> keys(1, KeyIndex(offset_bits_for(bytes_.size())));
        walk(0, bytes_.size(), [&](std::uint64_t begin, std::string_view body, bool has_lf, bool) {
            if (std::string_view key = header_key(body, has_lf); !key.empty() && !plain_header(key))
                keys[0].add(hash_bytes(key), begin);
        });
        Workers alone(1);
        colon_headers_.emplace(offset_bits_for(bytes_.size()));
        colon_headers_->join_sorted(keys, alone);
    });
    return *colon_headers_;
}

template <class Visit>
void ListingIndex::walk(std::uint64_t from, std::uint64_t to, Visit&& visit) const
{
    std::string line;
    for (std::uint64_t begin = from; begin < to;) {
        std::string_view body;
        std::uint64_t end;
        bool backslash;
        if (plain_line(begin, body, end, backslash)) {
            visit(begin, body, true, backslash);
        } else {
            Piece p = piece_at(begin);
            end = p.end;
            text_of(p, line);
            bool has_lf = line.ends_with('\n');
            // Only the trailing CRs of the data give a piece that delivers nothing.
            std::string_view text = std::string_view(line).substr(0, line.size() - has_lf);
            if (!line.empty())
                visit(begin, text, has_lf, text.find('\\') != std::string_view::npos);
        }
        begin = end;
    }
}

// Most lines hold no CR but the one before their line feed, and are short: such a line is
// `body` followed by its line feed, ending at `end`; `backslash` tells whether body holds one.
bool ListingIndex::plain_line(std::uint64_t begin, std::string_view& body, std::uint64_t& end,
                              bool& backslash) const
{
    const char* start = bytes_.data() + begin;
    std::size_t window = std::min<std::size_t>(read_limit, bytes_.size() - begin);
    listtools::LineStop scan = listtools::find_lf_or_cr_noting(start, window, '\\');
    const char* stop = scan.stop;
    if (stop == start + window)
        return false;
    const char* lf = stop;
    if (*stop == '\r') {
        if (stop + 1 == start + window || stop[1] != '\n')
            return false;
        lf = stop + 1;
    }
    body = std::string_view(start, static_cast<std::size_t>(stop - start));
    end = begin + static_cast<std::size_t>(lf - start) + 1;
    backslash = scan.noted;
    return true;
}

void ListingIndex::fetch(std::uint64_t begin, Piece& piece, std::string& line) const
{
    std::string_view body;
    std::uint64_t end;
    bool backslash;
    if (plain_line(begin, body, end, backslash)) {
        line.assign(body);
        line += '\n';
        piece = {begin, end, false};
        return;
    }
    piece = piece_at(begin);
    text_of(piece, line);
}

// Only the last line can run into the end of the data; one that stops at the read limit
// leaves that to the next read. A piece of CRs alone delivers nothing and is no line.
ListingIndex::Piece ListingIndex::piece_at(std::uint64_t begin) const
{
    listtools::Cut cut = listtools::cut_line(bytes_.data(), begin, bytes_.size(), read_limit);
    return {begin, cut.end, !cut.complete};
}

void ListingIndex::text_of(Piece p, std::string& line) const
{
    line.clear();
    listtools::append_without_crs(line, bytes_.data(), p.begin, p.end);
}

void ListingIndex::run_to_end(Cursor& cursor, std::string& held, bool rewrite) const
{
    if (last_line_ != no_line && cursor.pos <= last_line_) {
        text_of(piece_at(last_line_), held);
        if (rewrite)
            rewrite_root(held);
    }
    cursor.pos = bytes_.size();
    cursor.eof = true;
}

// A line holds a line feed at its end only, so it holds a path that ends in one only at its
// end: the header search compares the tails.
bool ListingIndex::find_header(Cursor& cursor, std::string_view path, std::string& held) const
{
    if (path.ends_with('\n') ? held.ends_with(path) : held.find(path) != std::string::npos)
        return true;
    if (cursor.eof)
        return false;
    std::string& line = cursor.line;
    std::string_view key =
        path.ends_with('\n') ? from_last_colon(path.substr(0, path.size() - 1)) : "";
    std::uint64_t hash = hash_bytes(key);
    const KeyIndex& index = plain_header(key) ? headers_ : colon_headers();
    std::string_view head = path.substr(0, path.size() - 1);
    bool found = !key.empty() && index.visit_from(hash, cursor.pos, [&](std::uint64_t begin) {
        std::string_view body;
        std::uint64_t end;
        bool backslash;
        if (plain_line(begin, body, end, backslash)) {
            // A root header's ":\" is read as ":".
            if (body.ends_with(":\\"))
                body.remove_suffix(1);
            if (!body.ends_with(head))
                return false;
            line.assign(body);
            line += '\n';
        } else {
            Piece p;
            fetch(begin, p, line);
            rewrite_root(line);
            if (!line.ends_with(path))
                return false;
            end = p.end;
        }
        cursor.pos = end;
        return true;
    });
    if (!found) {
        run_to_end(cursor, held, true);
        return held.find(path) != std::string::npos;
    }
    held.swap(line);
    return true;
}

void ListingIndex::fetch_ahead_for(std::span<const std::string_view> names) const
{
    if constexpr (!listtools::mechanisms::prefetch)
        return;
    constexpr std::size_t most = 64;
    std::array<std::uint64_t, most> hashes;
    std::array<std::uint64_t, most> buckets;
    std::size_t n = std::min(names.size(), most);
    std::string folded;
    for (std::size_t k = 0; k < n; ++k) {
        folded.assign(names[k]);
        fold(folded);
        hashes[k] = hash_name(folded);
        buckets[k] = entries_.bucket_of(hashes[k]);
        listtools::prefetch(entries_.start_of(buckets[k]));
    }
    std::array<std::uint32_t, most> starts;
    for (std::size_t k = 0; k < n; ++k) {
        starts[k] = *entries_.start_of(buckets[k]);
        listtools::prefetch(entries_.key_at(starts[k]));
    }
    // An entry line often reaches into the next cache line.
    for (std::size_t k = 0; k < n; ++k)
        if (std::optional<std::uint64_t> line = entries_.first_offset(hashes[k], starts[k])) {
            listtools::prefetch(bytes_.data() + *line);
            if (*line + 64 < bytes_.size())
                listtools::prefetch(bytes_.data() + *line + 64);
        }
}

bool ListingIndex::find_entry(Cursor& cursor, std::string_view name, std::string& held) const
{
    if (name.empty())
        return true;
    if (cursor.eof)
        return false;
    std::string& folded = cursor.folded;
    std::string& line = cursor.line;
    folded.assign(name);
    fold(folded);
    std::uint64_t hash = hash_name(folded);
    Piece match{};
    bool found = entries_.visit_from(hash, cursor.pos, [&](std::uint64_t begin) {
        fetch(begin, match, line);
        return entry_key(line).view() == folded;
    });
    if (found) {
        cursor.pos = match.end;
        cursor.eof = match.sets_eof;
        held.swap(line);
        return true;
    }
    // The search ran to the end; its last comparison was made on the line it left held.
    run_to_end(cursor, held, false);
    return listtools::fold_equal(name_8_3_of(held).view(), name);
}

} // namespace morival
