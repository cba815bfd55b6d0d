#include "lib/list_checksum.hpp"

#include <array>
#include <cstring>

namespace listtools {

namespace {

constexpr std::uint32_t polynomial = 0x82f63b78; // CRC-32C, reflected

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? polynomial : 0);
        table[b] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = make_table();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("sse4.2"))) std::uint32_t checksum_sse42(std::uint32_t before,
                                                               const char* data, std::size_t n)
{
    std::uint64_t crc = ~before;
    for (; n >= 8; data += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        crc = __builtin_ia32_crc32di(crc, word);
    }
    auto c = static_cast<std::uint32_t>(crc);
    for (; n > 0; ++data, --n)
        c = __builtin_ia32_crc32qi(c, static_cast<unsigned char>(*data));
    return ~c;
}

const bool has_sse42 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
}();
#endif

} // namespace

std::uint32_t list_checksum_plain(std::uint32_t before, const char* data, std::size_t n)
{
    std::uint32_t crc = ~before;
    for (std::size_t k = 0; k < n; ++k)
        crc = (crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(data[k])) & 0xff];
    return ~crc;
}

std::uint32_t list_checksum(std::uint32_t before, const char* data, std::size_t n)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (has_sse42)
        return checksum_sse42(before, data, n);
#endif
    return list_checksum_plain(before, data, n);
}

} // namespace listtools
