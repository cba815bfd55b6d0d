/*
 * Encodes a credit text at compile time, decodes it entry by entry, and checks that the stored
 * check value accepts the original table but none with a single changed entry.
 */
#include "lib/credit_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr auto credit = listtools::encode_credit("- a test tool");

} // namespace

TEST(Credit, DecodesWhilePrintedAndDetectsAnyChange)
{
    std::string decoded;
    for (std::size_t k = 0; k < credit.table.size(); ++k)
        decoded += *listtools::decode_credit(credit.table[k], k);
    EXPECT_EQ(decoded, "- a test tool");
    EXPECT_TRUE(listtools::credit_intact(credit.table, credit.check));
    for (std::size_t k = 0; k < credit.table.size(); ++k) {
        auto changed = credit.table;
        // Adding 0x0101 modulo 65536 gives a different value even when it wraps.
        changed[k] = static_cast<std::uint16_t>(changed[k] + 0x0101);
        EXPECT_FALSE(listtools::credit_intact(changed, credit.check)) << k;
    }
}
