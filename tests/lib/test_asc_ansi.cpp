/*
 * Checks the two 256-entry conversion tables and the in-place string functions built around them.
 * Single entries are compared with literal values, then every upper byte is sent through both
 * tables in each direction to see which ones return, and at last whole strings are converted.
 */
#include "lib/asc_ansi.hpp"

#include <gtest/gtest.h>

#include <set>

using listtools::ANSI_table;
using listtools::ANSI_to_ASCII;
using listtools::ASCII_table;
using listtools::ASCII_to_ANSI;

namespace {

// Taking numbers in a list avoids string escapes, where a hex escape would swallow any hex digit
// that follows it.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// The 29 code page 850 characters that Windows-1252 lacks and that keep their byte value.
const std::set<unsigned> kept_in_cp850 = {
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB9, 0xBA, 0xBB, 0xBC, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4,
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xD5, 0xF2, 0xFE};

} // namespace

TEST(AscAnsi, TablesHoldTheirTabledValues)
{
    struct Entry {
        const std::array<unsigned char, 256>& table;
        unsigned index, value;
    };
    const Entry entries[] = {
        {ASCII_table, 0x80, 0xC7}, {ASCII_table, 0x81, 0xFC}, {ASCII_table, 0x9C, 0xA3},
        {ASCII_table, 0x9F, 0x83}, {ASCII_table, 0xC5, 0x86}, {ASCII_table, 0xCE, 0x87},
        {ASCII_table, 0xE1, 0xDF}, {ASCII_table, 0xFF, 0xA0}, {ASCII_table, 0xB0, 0xB0},
        {ANSI_table, 0x80, 0x3F},  {ANSI_table, 0x83, 0x9F},  {ANSI_table, 0x86, 0xC5},
        {ANSI_table, 0x87, 0xCE},  {ANSI_table, 0x95, 0x07},  {ANSI_table, 0x9F, 0x59},
        {ANSI_table, 0xA0, 0xFF},  {ANSI_table, 0xE9, 0x82},  {ANSI_table, 0xFF, 0x98},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(e.table[e.index], e.value) << std::hex << e.index;
    for (unsigned b = 0; b < 0x80; ++b) {
        EXPECT_EQ(ASCII_table[b], b);
        EXPECT_EQ(ANSI_table[b], b);
    }
    // Zero maps to itself, as the loop above has checked; no other byte may become zero, or a
    // converted line would gain a terminator in its middle.
    for (unsigned b = 1; b < 256; ++b) {
        EXPECT_NE(ASCII_table[b], 0);
        EXPECT_NE(ANSI_table[b], 0);
    }
}

TEST(AscAnsi, ThereAndBackLosesOnlyWhatTheTablesCannotHold)
{
    for (unsigned b = 0x80; b < 256; ++b) {
        bool back_850 = ANSI_table[ASCII_table[b]] == b;
        EXPECT_EQ(back_850, !kept_in_cp850.count(b)) << std::hex << b;
        // Of 0x80 to 0x9F only three bytes survive the trip. 0x83 goes to 0x9F and comes back, but
        // 0x80 becomes 0x3F, which the other table leaves at 0x3F.
        bool substituted = b < 0xA0 && b != 0x83 && b != 0x86 && b != 0x87;
        bool back_1252 = ASCII_table[ANSI_table[b]] == b;
        EXPECT_EQ(back_1252, !substituted) << std::hex << b;
    }
    // A byte that keeps its value one way need not keep it on the way back: 0xB0 stays 0xB0 in the
    // first table, and the second turns that into 0xF8.
    EXPECT_EQ(ANSI_table[ASCII_table[0xB0]], 0xF8);
}

TEST(AscAnsi, ConvertsWholeLinesInPlace)
{
    std::string s = bytes({'C', ':', '\\', 0xE9, 0x95, '\r', '\n'});
    ANSI_to_ASCII(s);
    EXPECT_EQ(s, bytes({'C', ':', '\\', 0x82, 0x07, '\r', '\n'}));
    // Converting twice is not harmless: 0xE9 became 0x82 in the first call, and the second takes
    // that as input and makes it 0x27. A line must therefore pass through a conversion once only.
    ANSI_to_ASCII(s);
    EXPECT_EQ(s, bytes({'C', ':', '\\', 0x27, 0x07, '\r', '\n'}));
    ASCII_to_ANSI(s);
    EXPECT_EQ(s, bytes({'C', ':', '\\', 0x27, 0x07, '\r', '\n'}));
    std::string empty;
    ASCII_to_ANSI(empty);
    ANSI_to_ASCII(empty);
    EXPECT_EQ(empty, "");
    std::string plain = "plain ASCII\n";
    ASCII_to_ANSI(plain);
    EXPECT_EQ(plain, "plain ASCII\n");
}
