// Byte scanning for every reader, morival's index and keldrano's table: line ends, CRs, Ctrl-Z
// and a to z folding; and the processor's CRC-32C instruction for the checksum of a list. Beside
// each fast version stands its plain loop (`..._plain`), the reference it must agree with byte for
// byte. byte_scan.cpp is the one place outside the platform layer that uses the processor's own
// instructions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace listtools {

// Text mode ends the data at the first Ctrl-Z.
inline constexpr char ctrl_z = '\x1A';

// A word's eight bytes, each set to 1 or to 0x80: what the word-at-a-time tests are made of.
inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
inline constexpr std::uint64_t byte_highs = 0x8080808080808080;

// The high bit of each byte of `word` that equals `b`. Only the lowest flag is sure: a byte
// just above a matching one may be flagged too. Enough to ask whether, and where first.
constexpr std::uint64_t flag_bytes_first(std::uint64_t word, unsigned char b)
{
    std::uint64_t x = word ^ (byte_ones * b);
    return (x - byte_ones) & ~x & byte_highs;
}

// The high bit of each byte of `word` that equals `b`, and of no other: no borrow runs from one
// byte into the next.
constexpr std::uint64_t flag_bytes(std::uint64_t word, unsigned char b)
{
    std::uint64_t x = word ^ (byte_ones * b);
    return ~(((x & ~byte_highs) + ~byte_highs) | x) & byte_highs;
}

std::uint64_t flag_bytes_plain(std::uint64_t word, unsigned char b);

// The letters a to z made capitals; every other byte, those above 0x7F included, stays.
constexpr char fold_a_z(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// fold_a_z on eight bytes at once.
constexpr std::uint64_t fold_a_z_word(std::uint64_t word)
{
    std::uint64_t low7 = word & (byte_ones * 0x7F);
    std::uint64_t from_a = low7 + byte_ones * (0x80 - 'a');
    std::uint64_t past_z = low7 + byte_ones * (0x80 - 'z' - 1);
    std::uint64_t small_letters = from_a & ~past_z & ~word & byte_highs;
    return word ^ (small_letters >> 2);
}

// Equal with a to z folded, a byte at a time: the plain version of fold_equal_words.
constexpr bool fold_equal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (fold_a_z(a[k]) != fold_a_z(b[k]))
            return false;
    return true;
}

// The first `n` (at most 8) bytes at `p` as the low bytes of a word, the rest zero, read by
// loads that stay inside them: a copy into a zeroed word would make the word's load wait for
// the copy's stores.
inline std::uint64_t low_bytes(const char* p, std::size_t n)
{
    if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n == 0)
        return 0;
    auto byte = [&](std::size_t k) {
        return std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
    };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// Whether the `n` bytes at `a` and at `b` are equal with a to z folded, eight at a time.
inline bool fold_equal_words(const char* a, const char* b, std::size_t n)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y && fold_a_z_word(x) != fold_a_z_word(y))
            return false;
    }
    return fold_equal({a + k, n - k}, {b + k, n - k});
}

// Where the first Ctrl-Z of the bytes is, or npos.
std::size_t find_ctrl_z(std::string_view bytes);
std::size_t find_ctrl_z_plain(std::string_view bytes);

// The first LF or CR in [p, p + n), or p + n when there is none.
const char* find_lf_or_cr(const char* p, std::size_t n);
const char* find_lf_or_cr_plain(const char* p, std::size_t n);

// The first LF or CR in [p, p + n), or p + n, and whether a byte `noted` comes before it.
struct LineStop {
    const char* stop;
    bool noted;
};
LineStop find_lf_or_cr_noting(const char* p, std::size_t n, char noted);
LineStop find_lf_or_cr_noting_plain(const char* p, std::size_t n, char noted);

// The last line feed in [p, p + n), or null.
const char* find_last_lf(const char* p, std::size_t n);
const char* find_last_lf_plain(const char* p, std::size_t n);

// The CRs in [p, p + n).
std::size_t count_crs(const char* p, std::size_t n);
std::size_t count_crs_plain(const char* p, std::size_t n);

// Where the 64 bytes at `p` are CRs (first) and where they are line feeds, a bit a byte.
std::pair<std::uint64_t, std::uint64_t> crs_and_lfs(const char* p);
std::pair<std::uint64_t, std::uint64_t> crs_and_lfs_plain(const char* p);

// The length of the stretch at the start of [p, p + n) made of at most `most` whole lines that
// each end in CR LF, hold no other CR and have fewer than `longest` (64 or more) characters
// before their CR; `ends` gets where each line ends, just past its line feed, with room for four
// more, and `count` goes up by their number. Sixty-four bytes at a time; the stretch ends before
// the bytes that break a rule.
std::size_t crlf_lines_prefix(const char* p, std::size_t n, std::uint32_t* ends, std::size_t& count,
                              std::size_t most, std::size_t longest);

// Asks the processor to bring the cache line of `p` in, where it can be asked; a hint only.
inline void prefetch(const void* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Carries the CRC-32C `crc` of the bytes before on over `n` more with the processor's own
// instruction; false, `crc` left as it was, where the processor has none (list_checksum.hpp
// holds the plain loop).
[[nodiscard]] bool crc32c_by_processor(std::uint32_t& crc, const char* data, std::size_t n);

} // namespace listtools
