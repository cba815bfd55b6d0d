#include "morival/listing_index.hpp"

#include "lib/byte_scan.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_rules.hpp"
#include "morival/line_to_8_3.hpp"
#include "morival/workers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace morival {

namespace {

using listtools::read_limit;

std::uint64_t hash_bytes(std::string_view s)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t k = 0;
    for (; k + 8 <= s.size(); k += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s.data() + k, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, s.data() + k, s.size() - k);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// The hash of a NAME.EXT, from its at most 16 characters as two words, zero beyond its end.
std::uint64_t hash_name(std::uint64_t low, std::uint64_t high, std::size_t size)
{
    std::uint64_t h = (low ^ 0x9E3779B97F4A7C15ull ^ size) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ high) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// A name searched for with a to z folded. A longer one than any NAME.EXT finds no line.
std::uint64_t hash_name(std::string_view folded)
{
    if (folded.size() > 16)
        return hash_bytes(folded);
    std::array<char, 16> chars{};
    std::memcpy(chars.data(), folded.data(), folded.size());
    std::uint64_t low, high;
    std::memcpy(&low, chars.data(), 8);
    std::memcpy(&high, chars.data() + 8, 8);
    return hash_name(low, high, folded.size());
}

// The bytes of a word below the first `n`.
std::uint64_t first_bytes(std::uint64_t word, unsigned n)
{
    return n >= 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Where the first blank of a word's first `n` bytes is, or `n`.
unsigned first_blank(std::uint64_t word, unsigned n)
{
    return std::min(
        n, static_cast<unsigned>(std::countr_zero(listtools::flag_bytes_first(word, ' '))) / 8);
}

// The hash of the NAME.EXT of an entry line of at least 12 characters, as entry_key makes it,
// a to z folded; false when the line gives no name. The name is put together in two words.
bool entry_hash(std::string_view body, std::uint64_t& hash)
{
    if (body.front() == ' ')
        return false;
    std::uint64_t head, tail = 0;
    std::memcpy(&head, body.data(), 8);
    std::memcpy(&tail, body.data() + 8, 4);
    unsigned base = first_blank(head, 8);
    if (base == 8)
        base += first_blank(tail, 4);
    unsigned extension = first_blank(tail >> 8, 3);
    std::uint64_t low = first_bytes(head, base);
    std::uint64_t high = base > 8 ? first_bytes(tail, base - 8) : 0;
    std::size_t size = base;
    if (extension > 0) {
        std::uint64_t dot_extension = '.' | (first_bytes(tail >> 8, extension) << 8);
        if (base >= 8) {
            high |= dot_extension << (8 * (base - 8));
        } else {
            low |= dot_extension << (8 * base);
            if (base > 4)
                high |= dot_extension >> (64 - 8 * base);
        }
        size += 1 + extension;
    }
    hash = hash_name(listtools::fold_a_z_word(low), listtools::fold_a_z_word(high), size);
    return true;
}

// A header matches when it ends with the path searched for, which starts with a colon, so a
// header and a path can only match when they agree from their last colon on. The paths grow
// long in a deep tree with their one colon first: the search goes back a word at a time.
std::string_view from_last_colon(std::string_view s)
{
    std::size_t n = s.size();
    for (; n >= 8; n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + n - 8, 8);
        if (listtools::flag_bytes_first(word, ':') != 0)
            break;
    }
    for (std::size_t k = n; k-- > 0;)
        if (s[k] == ':')
            return s.substr(k);
    return {};
}

// The key of a line ending in a line feed (`body` being the rest) as the header search would
// match it: from its last colon on, without the line feed, a root header's ":\" read as ":".
std::string_view header_key(std::string_view body, bool has_lf)
{
    if (!has_lf)
        return {};
    return body.ends_with(":\\") ? std::string_view(":") : from_last_colon(body);
}

// The keys of every path morival searches for, unless a long name in it holds a colon.
bool plain_header(std::string_view key)
{
    return key == ":" || key.starts_with(":\\");
}

// The header search reads a root header, which ends in ":\", as ending in ":".
void rewrite_root(std::string& line)
{
    if (std::size_t root = line.find(":\\\n"); root != std::string::npos) {
        line.erase(root + 1);
        line += '\n';
    }
}

void fold(std::string& s)
{
    for (char& c : s)
        c = listtools::fold_a_z(c);
}

// The key of a line as header_key makes it, when plain_header holds for it, else empty. Such
// a key holds a backslash unless it is ":" alone, so whether the line holds one, found in the
// scan for its end, passes over the entry lines.
std::string_view plain_header_key(std::string_view body, bool has_lf, bool backslash)
{
    if (!has_lf)
        return {};
    if (!backslash)
        return body.ends_with(':') ? std::string_view(":") : std::string_view{};
    std::string_view key = header_key(body, has_lf);
    return plain_header(key) ? key : std::string_view{};
}

// The NAME.EXT of a line as the entry search compares it, or empty when no component can ever
// equal it (components are never empty and never hold a line feed).
Name83 entry_key(std::string_view line)
{
    Name83 name = name_8_3_of(line);
    for (std::size_t k = 0; k < name.size; ++k) {
        char& c = name.chars[k];
        if (c == '\n') {
            name.size = 0;
            break;
        }
        c = listtools::fold_a_z(c);
    }
    return name;
}

// The lookups fetch from these arrays at random: in large pages they miss the TLB far less.
// The advice comes before the first write, which places the pages: the resize writes nothing.
template <class Vector>
void resize_in_large_pages(Vector& v, std::size_t n)
{
    v.reserve(n);
    if constexpr (listtools::mechanisms::index_large_pages)
        listtools::platform::prefer_large_pages(v.data(), n * sizeof(typename Vector::value_type));
    v.resize(n);
}

unsigned offset_bits_for(std::size_t size)
{
    return std::max(1u, static_cast<unsigned>(std::bit_width(size)));
}

} // namespace

// The parts' keys are spread by their top bits into partitions, each part into a place of its
// own, side by side; then each partition is sorted and its buckets noted on its own.
void ListingIndex::KeyIndex::join_sorted(std::vector<KeyIndex>& parts, Workers& workers)
{
    std::size_t total = 0;
    for (const KeyIndex& part : parts)
        total += part.keys_.size();
    unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(total / 4)), 1u, 24u);
    unsigned partition_bits = std::min(bits, 10u);
    std::size_t partitions = std::size_t{1} << partition_bits;
    // Where the next key of each part and partition goes.
    std::vector<std::vector<std::size_t>> at(parts.size(), std::vector<std::size_t>(partitions));
    workers.run(parts.size(), [&](std::size_t p, unsigned) {
        for (std::uint64_t key : parts[p].keys_)
            ++at[p][key >> (64 - partition_bits)];
    });
    std::vector<std::size_t> partition_start(partitions + 1);
    std::size_t next = 0;
    for (std::size_t q = 0; q < partitions; ++q) {
        partition_start[q] = next;
        for (std::vector<std::size_t>& counts : at)
            next += std::exchange(counts[q], next);
    }
    partition_start[partitions] = next;
    // In small pages: a part's keys then take pages of their own as the parts before let go of
    // theirs, while large pages would each be touched by every part at once, and the keys held
    // twice.
    keys_.resize(total);
    workers.run(parts.size(), [&](std::size_t p, unsigned) {
        for (std::uint64_t key : parts[p].keys_)
            keys_[at[p][key >> (64 - partition_bits)]++] = key;
        Keys().swap(parts[p].keys_);
    });
    Starts starts;
    resize_in_large_pages(starts, (std::size_t{1} << bits) + 1);
    unsigned fine_bits = bits - partition_bits;
    // Within a partition one counting pass spreads the keys into their buckets, keeping their
    // order; a bucket holds a few keys and is sorted on its own.
    workers.run(partitions, [&](std::size_t q, unsigned) {
        std::size_t from = partition_start[q], to = partition_start[q + 1];
        std::size_t first_bucket = q << fine_bits, buckets = std::size_t{1} << fine_bits;
        std::vector<std::size_t> next_in(buckets + 1, 0);
        for (std::size_t k = from; k < to; ++k)
            ++next_in[(keys_[k] >> (64 - bits)) - first_bucket + 1];
        for (std::size_t b = 0; b < buckets; ++b) {
            next_in[b + 1] += next_in[b];
            starts[first_bucket + b] = static_cast<std::uint32_t>(from + next_in[b]);
        }
        std::vector<std::uint64_t> spread(to - from);
        for (std::size_t k = from; k < to; ++k)
            spread[next_in[(keys_[k] >> (64 - bits)) - first_bucket]++] = keys_[k];
        std::copy(spread.begin(), spread.end(), keys_.begin() + static_cast<std::ptrdiff_t>(from));
        for (std::size_t b = first_bucket; b < first_bucket + buckets; ++b) {
            auto begin = keys_.begin() + starts[b];
            auto end = keys_.begin() + (b + 1 < first_bucket + buckets
                                            ? static_cast<std::ptrdiff_t>(starts[b + 1])
                                            : static_cast<std::ptrdiff_t>(to));
            if (!std::is_sorted(begin, end))
                std::sort(begin, end);
        }
    });
    starts.back() = static_cast<std::uint32_t>(total);
    starts_.swap(starts);
    bucket_bits_ = bits;
}

// A slot is a key moved up one bit, losing the hash's top bit: the bit that frees above the
// offset marks a hash of more lines. No line begins at the highest offset, so all ones is free.
// A hash's probes start where its top bits fall in the table.
std::size_t ListingIndex::KeyIndex::slot_of(std::uint64_t key_hash) const
{
    return static_cast<std::size_t>(((key_hash >> 32) * slots_.size()) >> 32);
}

void ListingIndex::KeyIndex::make_tag_table()
{
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    std::size_t hashes = 0;
    for (std::size_t k = 0; k < keys_.size(); ++k)
        hashes += k == 0 || (keys_[k] & ~offset_mask) != (keys_[k - 1] & ~offset_mask);
    // At most four slots in five taken keeps the probes short.
    resize_in_large_pages(slots_, hashes + hashes / 4 + 1);
    std::fill(slots_.begin(), slots_.end(), empty_slot);
    std::uint64_t many = std::uint64_t{1} << offset_bits_;
    // Only the keys of a hash of more lines stay, in their order.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < keys_.size();) {
        std::uint64_t key_hash = keys_[k] & ~offset_mask;
        std::size_t next = k + 1;
        while (next < keys_.size() && (keys_[next] & ~offset_mask) == key_hash)
            ++next;
        std::uint64_t slot = (key_hash << 1) | (next - k > 1 ? many : 0) | (keys_[k] & offset_mask);
        std::size_t at = slot_of(key_hash);
        while (slots_[at] != empty_slot)
            at = at + 1 == slots_.size() ? 0 : at + 1;
        slots_[at] = slot;
        if (next - k > 1)
            kept = std::copy(keys_.begin() + static_cast<std::ptrdiff_t>(k),
                             keys_.begin() + static_cast<std::ptrdiff_t>(next),
                             keys_.begin() + static_cast<std::ptrdiff_t>(kept)) -
                   keys_.begin();
        k = next;
    }
    Keys(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(kept)).swap(keys_);
    bucket_bits_ = std::clamp(static_cast<unsigned>(std::bit_width(kept / 4)), 1u, 24u);
    Starts starts((std::size_t{1} << bucket_bits_) + 1);
    std::size_t k = 0;
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
        while (k < kept && (keys_[k] >> (64 - bucket_bits_)) < bucket)
            ++k;
        starts[bucket] = static_cast<std::uint32_t>(k);
    }
    starts.back() = static_cast<std::uint32_t>(kept);
    starts_.swap(starts);
}

template <class Visit>
bool ListingIndex::KeyIndex::visit_from(std::uint64_t hash, std::uint64_t from, Visit&& visit) const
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
bool ListingIndex::KeyIndex::visit_sorted(std::uint64_t key_hash, std::uint64_t from,
                                          Visit&& visit) const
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

const ListingIndex::KeyIndex& ListingIndex::colon_headers() const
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
