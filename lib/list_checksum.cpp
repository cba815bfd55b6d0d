/*
 * Carries a CRC-32C on over more bytes, with the processor's instruction where there is one and a
 * table built at compile time elsewhere; a new list starts from 0.
 */
#include "lib/list_checksum.hpp"

#include "lib/byte_scan.hpp"

#include <array>

namespace listtools {

namespace {

constexpr std::uint32_t polynomial = 0x82f63b78; // CRC-32C, reflected

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        // Entry b is what remains of b after its eight bits are shifted out, so the loop below
        // takes a byte per step.
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? polynomial : 0);
        table[b] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = make_table();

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
    std::uint32_t crc = before;
    if (crc32c_by_processor(crc, data, n))
        return crc;
    return list_checksum_plain(before, data, n);
}

} // namespace listtools
