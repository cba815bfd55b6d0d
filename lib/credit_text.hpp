// The credit text of the title line is held only encoded, as 16-bit values; each value carries
// its character twice, once plain and once scrambled, both shifted by a step that grows with
// the position. A table that no longer decodes or sums to its check is a damaged program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace listtools {

inline constexpr std::uint16_t credit_step = 0x03D1;
inline constexpr unsigned char credit_scramble = 0x5A;

template <std::size_t N>
struct EncodedCredit {
    std::array<std::uint16_t, N> table;
    std::uint32_t check;
};

constexpr std::uint32_t credit_checksum(std::span<const std::uint16_t> table)
{
    std::uint32_t sum = 0x2F1D;
    for (std::size_t k = 0; k < table.size(); ++k)
        sum = (sum * 31u) ^ (table[k] + static_cast<std::uint32_t>(k));
    return sum;
}

template <std::size_t N>
consteval EncodedCredit<N - 1> encode_credit(const char (&text)[N])
{
    EncodedCredit<N - 1> credit{};
    for (std::size_t k = 0; k + 1 < N; ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        auto pair = static_cast<std::uint16_t>(c << 8 | (c ^ credit_scramble));
        credit.table[k] = static_cast<std::uint16_t>(pair + credit_step * (k + 1));
    }
    credit.check = credit_checksum(credit.table);
    return credit;
}

// Decodes one character; empty when the value was not made by encode_credit.
[[nodiscard]] std::optional<char> decode_credit(std::uint16_t value, std::size_t position);

// Every value decodes and the table still sums to its check.
[[nodiscard]] bool credit_intact(std::span<const std::uint16_t> table, std::uint32_t check);

} // namespace listtools
