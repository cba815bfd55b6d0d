#include "morival/listing_index.hpp"

#include "lib/fold_case.hpp"
#include "morival/line_to_8_3.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace morival {

namespace {

using listtools::read_limit;

std::uint64_t hash_bytes(std::string_view s) {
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

// A header matches when it ends with the path searched for, which starts with a colon, so a
// header and a path can only match when they agree from their last colon on.
std::string_view from_last_colon(std::string_view s) {
    std::size_t colon = s.rfind(':');
    return colon == std::string_view::npos ? std::string_view{} : s.substr(colon);
}

// The header search reads a root header, which ends in ":\", as ending in ":".
bool is_root_header(std::string_view line) {
    return line.ends_with(":\\\n");
}

void rewrite_root(std::string& line) {
    if (std::size_t root = line.find(":\\\n"); root != std::string::npos) {
        line.erase(root + 1);
        line += '\n';
    }
}

void fold(std::string& s) {
    for (char& c : s)
        c = listtools::fold_a_z(c);
}

// The NAME.EXT of a line as the entry search compares it, or empty when no component can ever
// equal it (components are never empty and never hold a line feed).
std::string entry_key(std::string_view line) {
    std::string name;
    line_to_8_3(name, line);
    if (name.find('\n') != std::string::npos)
        name.clear();
    fold(name);
    return name;
}

} // namespace

void ListingIndex::KeyIndex::add(std::uint64_t hash, std::uint64_t offset, unsigned offset_bits) {
    keys_.push_back((hash << offset_bits) | offset);
}

void ListingIndex::KeyIndex::sort() {
    std::sort(keys_.begin(), keys_.end());
}

template <class Visit>
bool ListingIndex::KeyIndex::visit_from(std::uint64_t hash, std::uint64_t from,
                                        unsigned offset_bits, Visit&& visit) const {
    std::uint64_t key_hash = hash << offset_bits;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key_hash | from);
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits) - 1;
    for (; it != keys_.end() && (*it & ~offset_mask) == key_hash; ++it)
        if (visit(*it & offset_mask))
            return true;
    return false;
}

ListingIndex ListingIndex::load(listtools::TextReader& dirlist) {
    dirlist.rewind();
    return ListingIndex(dirlist.read_rest());
}

ListingIndex::ListingIndex(std::string text) : text_(std::move(text)) {
    offset_bits_ = std::max(1u, static_cast<unsigned>(std::bit_width(text_.size())));
    std::size_t estimate = text_.size() / 48 + 16;
    headers_.reserve(estimate);
    entries_.reserve(estimate);
    for (std::uint64_t begin = 0; begin < text_.size();) {
        Piece p = piece_at(begin);
        std::string_view line = text_of(p);
        last_begin_ = begin;
        if (line.ends_with('\n')) {
            std::string_view key =
                is_root_header(line) ? std::string_view(":\n") : from_last_colon(line);
            if (!key.empty())
                headers_.add(hash_bytes(key), begin, offset_bits_);
        }
        if (std::string name = entry_key(line); !name.empty())
            entries_.add(hash_bytes(name), begin, offset_bits_);
        begin = p.end;
    }
    headers_.sort();
    entries_.sort();
}

ListingIndex::Piece ListingIndex::piece_at(std::uint64_t begin) const {
    std::size_t room = std::min<std::size_t>(read_limit, text_.size() - begin);
    const char* start = text_.data() + begin;
    const void* lf = std::memchr(start, '\n', room);
    std::size_t length = lf ? static_cast<const char*>(lf) - start + 1 : room;
    return {begin, begin + length};
}

// Only the last line can run into the end of the data; one that stops at the read limit
// leaves that to the next read.
bool ListingIndex::sets_eof(Piece p) const {
    return p.end == text_.size() && text_[p.end - 1] != '\n' && p.end - p.begin < read_limit;
}

void ListingIndex::run_to_end(Cursor& cursor, std::string& held, bool rewrite) const {
    if (cursor.pos < text_.size()) {
        held.assign(text_of(piece_at(last_begin_)));
        if (rewrite)
            rewrite_root(held);
    }
    cursor.pos = text_.size();
    cursor.eof = true;
}

bool ListingIndex::find_header(Cursor& cursor, std::string_view path, std::string& held) const {
    if (held.find(path) != std::string::npos)
        return true;
    if (cursor.eof)
        return false;
    std::string_view key = from_last_colon(path);
    std::string line;
    bool found = !key.empty() && headers_.visit_from(hash_bytes(key), cursor.pos, offset_bits_,
                                                     [&](std::uint64_t begin) {
                                                         line.assign(text_of(piece_at(begin)));
                                                         rewrite_root(line);
                                                         if (line.find(path) == std::string::npos)
                                                             return false;
                                                         cursor.pos = piece_at(begin).end;
                                                         return true;
                                                     });
    if (!found) {
        run_to_end(cursor, held, true);
        return held.find(path) != std::string::npos;
    }
    held.swap(line);
    return true;
}

bool ListingIndex::find_entry(Cursor& cursor, std::string_view name, std::string& held) const {
    if (name.empty())
        return true;
    if (cursor.eof)
        return false;
    std::string folded(name);
    fold(folded);
    Piece match{};
    bool found =
        entries_.visit_from(hash_bytes(folded), cursor.pos, offset_bits_, [&](std::uint64_t begin) {
            match = piece_at(begin);
            return entry_key(text_of(match)) == folded;
        });
    if (found) {
        held.assign(text_of(match));
        cursor.pos = match.end;
        cursor.eof = sets_eof(match);
        return true;
    }
    // The search ran to the end; its last comparison was made on the line it left held.
    run_to_end(cursor, held, false);
    std::string tmp16;
    line_to_8_3(tmp16, held);
    return listtools::fold_equal(tmp16, name);
}

} // namespace morival
