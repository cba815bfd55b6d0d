#include "lib/byte_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace listtools;

// Byte strings that reach every loop of a scan: the sixteen-byte, the word and the byte loop,
// a hit at each place in a block, bytes above 0x7F, and the bytes a word test could mistake
// for a hit (one above a hit, 0x80 apart from one).
std::vector<std::string> samples()
{
    std::vector<std::string> rows = {
        "",
        "\n",
        "\r",
        "\x1A",
        "abc",
        std::string(100, 'x'),
        std::string(100, 'x') + "\n",
        "\n" + std::string(100, 'x'),
        "A\r\nB\r\nC\r\n",
        "\r\r\r\n\n\x1A\x1A",
        "\x8A\x8D\x9A\x0B\x0E\x1B\x0C\x09",
        "\x0A\x0B\x0D\x0E\x1A\x1B",
        "azAZ@[`{\xE1\xFA\xC1\xDA\x7F\x80\xFF",
        " Directory of C:\\PROGRAM FILES\\ACCESSORIES\r\n",
    };
    std::mt19937 random(24);
    const std::string alphabet = "aAzZ@[`{\\:\r\n\x1A\x0B\x0E\x1B\x8A\x8D\x9A\xE1\xFA\xFF";
    for (int k = 0; k < 200; ++k) {
        std::string s(random() % 300, 'x');
        for (char& c : s)
            if (random() % 4 == 0)
                c = alphabet[random() % alphabet.size()];
        rows.push_back(s);
    }
    return rows;
}

// Every sample at every start and length up to it, so each fast version meets each of its
// loops with the bytes at every alignment.
template <class Check>
void for_every_window(Check&& check)
{
    for (const std::string& sample : samples())
        for (std::size_t from = 0; from <= std::min<std::size_t>(sample.size(), 17); ++from)
            for (std::size_t n = 0; from + n <= sample.size(); ++n)
                check(sample.data() + from, n);
}

TEST(ByteScan, TheSearchesFindWhatTheirPlainLoopsFind)
{
    for_every_window([](const char* p, std::size_t n) {
        const std::string shown(p, n);
        ASSERT_EQ(find_lf_or_cr(p, n), find_lf_or_cr_plain(p, n)) << shown;
        ASSERT_EQ(find_last_lf(p, n), find_last_lf_plain(p, n)) << shown;
        ASSERT_EQ(count_crs(p, n), count_crs_plain(p, n)) << shown;
        ASSERT_EQ(find_ctrl_z({p, n}), find_ctrl_z_plain({p, n})) << shown;
        const LineStop fast = find_lf_or_cr_noting(p, n, '\\');
        const LineStop plain = find_lf_or_cr_noting_plain(p, n, '\\');
        ASSERT_EQ(fast.stop, plain.stop) << shown;
        ASSERT_EQ(fast.noted, plain.noted) << shown;
    });
}

TEST(ByteScan, TheWordTestsFlagWhatTheirPlainLoopsFlag)
{
    for_every_window([](const char* p, std::size_t n) {
        if (n != 8)
            return;
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        for (unsigned char b : {'\n', '\r', ' ', ':', '\x1A', '\x8A', '\0'}) {
            const std::uint64_t exact = flag_bytes_plain(word, b);
            ASSERT_EQ(flag_bytes(word, b), exact) << std::string(p, 8);
            // The first flag is exact; no flag ever stands below it.
            const std::uint64_t first = flag_bytes_first(word, b);
            ASSERT_EQ(first == 0, exact == 0);
            if (exact != 0) {
                ASSERT_EQ(std::countr_zero(first), std::countr_zero(exact));
            }
        }
    });
}

TEST(ByteScan, CrsAndLineFeedsOfABlockAreWhereThePlainLoopFindsThem)
{
    for_every_window([](const char* p, std::size_t n) {
        if (n == 64) {
            ASSERT_EQ(crs_and_lfs(p), crs_and_lfs_plain(p)) << std::string(p, n);
        }
    });
}

TEST(ByteScan, FoldingAWordFoldsEachOfItsBytesAndNoOther)
{
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::uint64_t word = byte_ones * static_cast<unsigned char>(c);
        EXPECT_EQ(fold_a_z_word(word), byte_ones * static_cast<unsigned char>(fold_a_z(c))) << b;
        EXPECT_EQ(fold_a_z(c) != c, b >= 'a' && b <= 'z') << b;
    }
    for_every_window([](const char* p, std::size_t n) {
        if (n != 8)
            return;
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        char folded[8];
        for (int k = 0; k < 8; ++k)
            folded[k] = fold_a_z(p[k]);
        std::uint64_t want;
        std::memcpy(&want, folded, 8);
        ASSERT_EQ(fold_a_z_word(word), want) << std::string(p, 8);
    });
}

TEST(ByteScan, FoldedComparisonAWordAtATimeAgreesWithTheByteLoop)
{
    std::mt19937 random(7);
    for (const std::string& a : samples()) {
        std::string b = a;
        // The same text in other cases, and with one byte changed at a place of its own.
        for (char& c : b)
            if (c >= 'A' && c <= 'Z' && random() % 2 == 0)
                c = static_cast<char>(c - 'A' + 'a');
        ASSERT_EQ(fold_equal_words(a.data(), b.data(), a.size()), fold_equal(a, b)) << a;
        ASSERT_TRUE(fold_equal(a, b)) << a;
        for (std::size_t at = 0; at < b.size(); at += 1 + random() % 13) {
            for (char other : {'\x80', '\xC1', '\xE1', '@', '`', '\r'}) {
                std::string c = b;
                c[at] = other;
                ASSERT_EQ(fold_equal_words(a.data(), c.data(), a.size()), fold_equal(a, c))
                    << a << " at " << at;
            }
        }
    }
}

// The CR LF lines the scan takes follow its rules and end where it says: each ends in CR LF,
// holds no other CR and is shorter than `longest`; with no line breaking them it takes every
// whole line, up to `most`.
TEST(ByteScan, TheCrLfLineScanTakesWholeLinesThatFollowTheRules)
{
    struct Row {
        std::string bytes;
        std::size_t most;
        std::size_t longest;
        bool all_follow;
    };
    auto lines = [](std::size_t count, std::size_t length) {
        std::string s;
        for (std::size_t k = 0; k < count; ++k)
            s += std::string(length + k % 5, static_cast<char>('a' + k % 26)) + "\r\n";
        return s;
    };
    const std::vector<Row> rows = {
        {"", 100, 7999, true},
        {"A\r\n", 100, 7999, true},
        {lines(500, 3), 100000, 7999, true},
        {lines(500, 3), 17, 7999, true},
        {lines(50, 60) + "tail without an end", 100000, 7999, true},
        {lines(40, 3) + "\r" + lines(40, 3), 100000, 7999, false},
        {lines(40, 3) + "A\nB\r\n", 100000, 7999, false},
        {lines(40, 3) + "A\r\r\n", 100000, 7999, false},
        {lines(3, 100) + std::string(300, 'L') + "\r\n" + lines(3, 2), 100000, 200, false},
    };
    for (const Row& row : rows) {
        const std::string& s = row.bytes;
        std::vector<std::uint32_t> ends(s.size() / 2 + 8);
        std::size_t count = 0;
        const std::size_t n =
            crlf_lines_prefix(s.data(), s.size(), ends.data(), count, row.most, row.longest);
        ASSERT_LE(count, row.most);
        std::size_t start = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::string line = s.substr(start, ends[k] - start);
            ASSERT_TRUE(line.ends_with("\r\n")) << k;
            ASSERT_EQ(line.find('\r'), line.size() - 2) << k;
            ASSERT_EQ(line.find('\n'), line.size() - 1) << k;
            ASSERT_LT(line.size() - 2, row.longest) << k;
            start = ends[k];
        }
        ASSERT_EQ(n, start);
        if (row.all_follow) {
            std::size_t whole = 0;
            std::size_t taken = 0;
            for (std::size_t lf = s.find('\n'); lf != std::string::npos && taken < row.most;
                 lf = s.find('\n', lf + 1), ++taken)
                whole = lf + 1;
            EXPECT_EQ(count, taken) << s.size();
            EXPECT_EQ(n, whole) << s.size();
        }
    }
}

} // namespace

TEST(ByteScan, LowBytesAreTheBytesInOrderAndZeroAboveThem)
{
    const std::string bytes = "\x81\x02\x83\x04\x85\x06\x87\x08";
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        std::uint64_t expected = 0;
        for (std::size_t k = 0; k < n; ++k)
            expected |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
        EXPECT_EQ(listtools::low_bytes(bytes.data(), n), expected) << n;
    }
}
