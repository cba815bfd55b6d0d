// The keys the listing's lines are found by: a header by its path from the last colon on, an
// entry by its NAME.EXT a to z folded, each hashed.
#pragma once

#include "lib/byte_scan.hpp"
#include "morival/line_to_8_3.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morival {

inline std::uint64_t hash_bytes(std::string_view s)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t k = 0;
    for (; k + 8 <= s.size(); k += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s.data() + k, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    std::uint64_t tail = listtools::low_bytes(s.data() + k, s.size() - k);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// The hash of a NAME.EXT, from its at most 16 characters as two words, zero beyond its end.
inline std::uint64_t hash_name(std::uint64_t low, std::uint64_t high, std::size_t size)
{
    std::uint64_t h = (low ^ 0x9E3779B97F4A7C15ull ^ size) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ high) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// A name searched for with a to z folded. A longer one than any NAME.EXT finds no line.
inline std::uint64_t hash_name(std::string_view folded)
{
    std::size_t n = folded.size();
    if (n > 16)
        return hash_bytes(folded);
    std::uint64_t low = listtools::low_bytes(folded.data(), std::min<std::size_t>(n, 8));
    std::uint64_t high = n > 8 ? listtools::low_bytes(folded.data() + 8, n - 8) : 0;
    return hash_name(low, high, n);
}

// The bytes of a word below the first `n`.
inline std::uint64_t first_bytes(std::uint64_t word, unsigned n)
{
    return n >= 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Where the first blank of a word's first `n` bytes is, or `n`.
inline unsigned first_blank(std::uint64_t word, unsigned n)
{
    return std::min(
        n, static_cast<unsigned>(std::countr_zero(listtools::flag_bytes_first(word, ' '))) / 8);
}

// The hash of the NAME.EXT of an entry line of at least 12 characters, as entry_key makes it,
// a to z folded; false when the line gives no name. The name is put together in two words.
inline bool entry_hash(std::string_view body, std::uint64_t& hash)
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
inline std::string_view from_last_colon(std::string_view s)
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
inline std::string_view header_key(std::string_view body, bool has_lf)
{
    if (!has_lf)
        return {};
    return body.ends_with(":\\") ? std::string_view(":") : from_last_colon(body);
}

// The keys of every path morival searches for, unless a long name in it holds a colon.
inline bool plain_header(std::string_view key)
{
    return key == ":" || key.starts_with(":\\");
}

// The header search reads a root header, which ends in ":\", as ending in ":".
inline void rewrite_root(std::string& line)
{
    if (std::size_t root = line.find(":\\\n"); root != std::string::npos) {
        line.erase(root + 1);
        line += '\n';
    }
}

inline void fold(std::string& s)
{
    for (char& c : s)
        c = listtools::fold_a_z(c);
}

// The key of a line as header_key makes it, when plain_header holds for it, else empty. Such
// a key holds a backslash unless it is ":" alone, so whether the line holds one, found in the
// scan for its end, passes over the entry lines.
inline std::string_view plain_header_key(std::string_view body, bool has_lf, bool backslash)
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
inline Name83 entry_key(std::string_view line)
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

} // namespace morival
