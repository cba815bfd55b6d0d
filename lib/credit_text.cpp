/*
 * Decodes credit values one at a time and checks a whole table.
 */
#include "lib/credit_text.hpp"

namespace listtools {

std::optional<char> decode_credit(std::uint16_t value, std::size_t position)
{
    // The cast keeps 16 bits, matching the encoder's wrap. At position 0, 0x44EC gives 0x411B: 'A'
    // and 0x41 ^ 0x5A.
    auto pair = static_cast<std::uint16_t>(value - credit_step * (position + 1));
    auto c = static_cast<unsigned char>(pair >> 8);
    if ((pair & 0xFF) != (c ^ credit_scramble))
        return std::nullopt;
    return static_cast<char>(c);
}

bool credit_intact(std::span<const std::uint16_t> table, std::uint32_t check)
{
    for (std::size_t k = 0; k < table.size(); ++k)
        if (!decode_credit(table[k], k))
            return false;
    return credit_checksum(table) == check;
}

} // namespace listtools
