/*
 * Searches raw bytes for line ends, CRs and Ctrl-Z, splits off CR LF lines in bulk, and advances a
 * CRC-32C. The line-end searches take 16-byte vectors where there is SSE2, then 8-byte words or a
 * plain loop for what is left, so no load leaves the given range. Forward searches take the lowest
 * set bit of a mask and backward ones the highest, which in the word loops relies on the first
 * byte in memory being the lowest of the word. The only state is one processor flag, set before
 * main and read by the checksum entry point.
 */
#include "lib/byte_scan.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listtools {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Only this function is built for SSE4.2, so it must not be called before has_sse42 has been
// looked at: the instruction would stop an older processor.
__attribute__((target("sse4.2"))) std::uint32_t crc32c_sse42(std::uint32_t before, const char* data,
                                                             std::size_t n)
{
    // The inversion here undoes the one at the return, so a list checked in pieces gives the same
    // value as in one go.
    std::uint64_t crc = ~before;
    for (; n >= 8; data += 8, n -= 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, as `data` may have any alignment.
        std::memcpy(&word, data, 8);
        crc = __builtin_ia32_crc32di(crc, word);
    }
    auto c = static_cast<std::uint32_t>(crc);
    for (; n > 0; ++data, --n)
        c = __builtin_ia32_crc32qi(c, static_cast<unsigned char>(*data));
    return ~c;
}

// The one question put to the processor at run time: asked once, before main.
const bool has_sse42 = [] {
    // An initializer may run before the runtime has gathered the processor's features, so they are
    // gathered here before the question.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}();
#endif

} // namespace

std::uint64_t flag_bytes_plain(std::uint64_t word, unsigned char b)
{
    std::uint64_t flags = 0;
    // Byte 0 is the lowest of the word: a match in byte 2 alone gives 0x80 << 16, that is
    // 0x800000.
    for (int k = 0; k < 8; ++k)
        if (static_cast<unsigned char>(word >> (8 * k)) == b)
            flags |= std::uint64_t{0x80} << (8 * k);
    return flags;
}

std::size_t find_ctrl_z(std::string_view bytes)
{
    const void* z = std::memchr(bytes.data(), ctrl_z, bytes.size());
    return z ? static_cast<std::size_t>(static_cast<const char*>(z) - bytes.data())
             : std::string_view::npos;
}

std::size_t find_ctrl_z_plain(std::string_view bytes)
{
    for (std::size_t k = 0; k < bytes.size(); ++k)
        if (bytes[k] == ctrl_z)
            return k;
    return std::string_view::npos;
}

const char* find_lf_or_cr(const char* p, std::size_t n)
{
    const char* end = p + n;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    // Bit k of the mask stands for byte k, so the trailing zeros are the offset of the first hit:
    // a CR at 5 and a line feed at 6 give 0x60, and p + 5 is returned.
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr));
        if (int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    // Eight bytes at a time: the lowest flagged byte of a word is exact.
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // A false flag can only stand above a true one of the same search, so the lowest bit of
        // the two joined is still a real hit. The flag of byte k is bit 8k + 7, which the shift by
        // 3 turns into k.
        if (std::uint64_t hit = flag_bytes_first(w, '\n') | flag_bytes_first(w, '\r'))
            return p + (std::countr_zero(hit) >> 3);
    }
    // At most seven bytes are left; with no hit the plain loop returns its own end, which is p + n
    // of the whole call.
    return find_lf_or_cr_plain(p, static_cast<std::size_t>(end - p));
}

const char* find_lf_or_cr_plain(const char* p, std::size_t n)
{
    const char* end = p + n;
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r')
            return p;
    return end;
}

LineStop find_lf_or_cr_noting(const char* p, std::size_t n, char noted)
{
    const char* end = p + n;
    bool seen = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i mark = _mm_set1_epi8(noted);
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, mark)));
        if (stops != 0) {
            unsigned at = static_cast<unsigned>(std::countr_zero(stops));
            // Only marks below the stop count: a stop at 3 keeps bits 0 to 2, and a stop at 0
            // keeps none, leaving the answer to the blocks before.
            return {p + at, seen || (marks & ((1u << at) - 1)) != 0};
        }
        seen = seen || marks != 0;
    }
#endif
    // The rest knows nothing of the blocks before it, so its answer is joined with `seen`.
    LineStop rest = find_lf_or_cr_noting_plain(p, static_cast<std::size_t>(end - p), noted);
    return {rest.stop, seen || rest.noted};
}

LineStop find_lf_or_cr_noting_plain(const char* p, std::size_t n, char noted)
{
    const char* end = p + n;
    bool seen = false;
    for (; p < end && *p != '\n' && *p != '\r'; ++p)
        seen = seen || *p == noted;
    return {p, seen};
}

const char* find_last_lf(const char* p, std::size_t n)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    // Works from the end: each round looks at the last 16 bytes of what is left, and `n` shrinks
    // while `p` stays.
    while (n >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        auto hit = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        // The highest set bit is the last line feed: hits at 3 and 9 give 0x208 with 22 leading
        // zeros, and 31 - 22 is 9.
        if (hit)
            return p + n - 16 + (31 - std::countl_zero(hit));
        n -= 16;
    }
#endif
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        // This needs the exact flags, since the highest one is taken. With flag_bytes_first a byte
        // 0x0B just after a line feed would be flagged too and returned in its place.
        if (std::uint64_t hit = flag_bytes(w, '\n'))
            return p + n - 8 + (63 - std::countl_zero(hit)) / 8;
        n -= 8;
    }
    return find_last_lf_plain(p, n);
}

const char* find_last_lf_plain(const char* p, std::size_t n)
{
    while (n > 0)
        if (p[--n] == '\n')
            return p + n;
    return nullptr;
}

std::size_t count_crs(const char* p, std::size_t n)
{
    const char* end = p + n;
    std::size_t crs = 0;
    while (p < end) {
        const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
        if (!cr)
            break;
        ++crs;
        // The next search starts just past this CR, so none is counted twice.
        p = static_cast<const char*>(cr) + 1;
    }
    return crs;
}

std::size_t count_crs_plain(const char* p, std::size_t n)
{
    return static_cast<std::size_t>(std::count(p, p + n, '\r'));
}

std::pair<std::uint64_t, std::uint64_t> crs_and_lfs(const char* p)
{
#if defined(__SSE2__)
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Always reads 64 bytes, so a caller with fewer must pad them. Each 16-bit mask is widened
    // before its shift, which goes up to 48; byte 3 of the second block becomes bit 19.
    for (int k = 0; k < 4; ++k) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        crs |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)))}
            << (16 * k);
        lfs |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
            << (16 * k);
    }
    return {crs, lfs};
#else
    return crs_and_lfs_plain(p);
#endif
}

std::pair<std::uint64_t, std::uint64_t> crs_and_lfs_plain(const char* p)
{
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    for (int k = 0; k < 64; ++k) {
        crs |= std::uint64_t{p[k] == '\r'} << k;
        lfs |= std::uint64_t{p[k] == '\n'} << k;
    }
    return {crs, lfs};
}

std::size_t crlf_lines_prefix(const char* p, std::size_t n, std::uint32_t* ends, std::size_t& count,
                              std::size_t most, std::size_t longest)
{
    // Just past the last line accepted. It moves only after a block has passed every test, so a
    // break also gives up good lines that end earlier in the failing block. Ends are kept as
    // 32-bit offsets from `p`, so `n` must fit in them.
    std::size_t whole = 0;
    std::uint64_t cr_before = 0; // the bytes before ended in a CR
    char last[64];
    for (std::size_t k = 0; k < n && count < most; k += 64) {
        const char* at = p + k;
        std::uint64_t valid = ~std::uint64_t{0};
        if (n - k < 64) {
            // The last bytes, padded with bytes that are neither CR nor line feed.
            std::memset(last, 0, sizeof last);
            std::memcpy(last, at, n - k);
            at = last;
            // With 10 bytes left this keeps the low 10 bits. A CR in the last of them asks for a
            // line feed in the padding; the mask drops that demand, and the unfinished line is
            // simply not counted.
            valid >>= 64 - (n - k);
        }
        auto [crs, lfs] = crs_and_lfs(at);
        // Every CR has a line feed just after it, and every line feed a CR just before it; a
        // CR at the very end waits for the next bytes.
        if ((((crs << 1) | cr_before) & valid) != lfs)
            break;
        // A CR in byte 63 falls off the shift above; carried over as bit 0, it demands a line feed
        // as the next block's first byte.
        cr_before = crs >> 63;
        if (lfs == 0) {
            // A line this long arrives in pieces: no need to look further.
            if (k + 64 - whole >= longest)
                break;
            continue;
        }
        // The first line that ends here may have begun long before; the others are short.
        if (k + static_cast<std::size_t>(std::countr_zero(lfs)) - whole >= longest + 1)
            break;
        // Mostly one to three line ends in 64 bytes: at least four are written, so that the loop
        // mostly runs the same number of times.
        int found = std::popcount(lfs);
        // Taken before the loop below clears `lfs`. For k = 64 and a last line feed at bit 9 there
        // are 54 leading zeros, so the result is 74, one past it.
        std::size_t after_last = k + 64 - static_cast<std::size_t>(std::countl_zero(lfs));
        std::uint32_t* e = ends + count;
        // Each round clears the lowest set bit. Once none is left the entries written are
        // meaningless, but they lie at or past the new `count`.
        for (int j = 0; j < std::max(4, found); ++j, lfs &= lfs - 1)
            e[j] =
                static_cast<std::uint32_t>(k + static_cast<std::size_t>(std::countr_zero(lfs)) + 1);
        count += static_cast<std::size_t>(found);
        whole = after_last;
        // The block may hold more lines than were asked for; the stretch then ends with the last
        // one wanted.
        if (count >= most) {
            count = most;
            whole = ends[count - 1];
        }
    }
    return whole;
}

bool crc32c_by_processor([[maybe_unused]] std::uint32_t& crc, [[maybe_unused]] const char* data,
                         [[maybe_unused]] std::size_t n)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (has_sse42) {
        // `crc` is touched only on this path, so after a false the caller can start over from the
        // same value.
        crc = crc32c_sse42(crc, data, n);
        return true;
    }
#endif
    return false;
}

} // namespace listtools
