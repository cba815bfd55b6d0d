#include "lib/text_rules.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listtools {

namespace {

std::size_t count_crs(const char* from, const char* to)
{
    std::size_t n = 0;
    while (from < to) {
        const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(to - from));
        if (!cr)
            break;
        ++n;
        from = static_cast<const char*>(cr) + 1;
    }
    return n;
}

} // namespace

Cut cut_line(const char* raw, std::size_t begin, std::size_t end, std::size_t limit)
{
    std::size_t pos = begin;
    std::size_t chars = 0;
    // Each window is no longer than the characters still wanted, so CRs in it only make the
    // read take another, shorter window.
    while (pos < end && chars < limit) {
        std::size_t window = std::min(end - pos, limit - chars);
        const char* w = raw + pos;
        const char* lf = static_cast<const char*>(std::memchr(w, '\n', window));
        std::size_t span = lf ? static_cast<std::size_t>(lf - w) + 1 : window;
        chars += span - count_crs(w, w + span);
        pos += span;
        if (lf)
            return {pos, chars, true};
    }
    return {pos, chars, chars == limit};
}

const char* find_lf_or_cr(const char* p, std::size_t n)
{
    const char* end = p + n;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr));
        if (int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    auto has_byte = [](std::uint64_t w, unsigned char b) {
        std::uint64_t x = w ^ (ones * b);
        return (x - ones) & ~x & highs;
    };
    // Eight bytes at a time: the lowest flagged byte of a word is exact.
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (std::uint64_t hit = has_byte(w, '\n') | has_byte(w, '\r'))
            return p + (std::countr_zero(hit) >> 3);
    }
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return end;
}

void append_without_crs(std::string& out, const char* raw, std::size_t begin, std::size_t end)
{
    const char* from = raw + begin;
    const char* to = raw + end;
    while (from < to) {
        const char* cr =
            static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
        const char* stop = cr ? cr : to;
        out.append(from, static_cast<std::size_t>(stop - from));
        from = cr ? cr + 1 : to;
    }
}

void hand_over(std::string& line, std::string_view read, std::string& piece)
{
    if (read.data() == piece.data())
        line.swap(piece);
    else
        line.assign(read);
}

} // namespace listtools
