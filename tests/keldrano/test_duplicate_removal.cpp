#include "keldrano/duplicate_removal.hpp"
#include "lib/byte_scan.hpp"
#include "support/keldrano_model.hpp"
#include "support/program_case.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using keldrano::folded_hash;
using keldrano::LineHash;
using testing_support::crlf;
using testing_support::TempDir;

namespace {

// The pass over a list with the given bytes; what it wrote. A small `least_batch` leaves
// batches of a thirty-second of the list, in which most repeats are checked at a batch's end.
std::string removed(const std::string& list, LineHash hash = folded_hash,
                    std::optional<std::uint64_t> lines = std::nullopt,
                    std::size_t least_batch = keldrano::default_least_batch)
{
    TempDir dir;
    dir.write("keldrano.lst", list);
    auto in = listtools::TextReader::open((dir.path() / "keldrano.lst").string());
    auto out = listtools::TextWriter::create((dir.path() / "keldrano.tmp").string());
    keldrano::remove_repeated_lines(*in, *out, hash, lines, least_batch);
    out->close();
    return dir.read("keldrano.tmp");
}

// Every line hashes alike, so that each line is compared with every kept line.
std::uint64_t same_for_all(std::string_view)
{
    return 0x5EED;
}

// Every hash has the same high bits, which a slot keeps of it: each kept line that a lookup
// meets is read back and compared.
std::uint64_t low_half(std::string_view line)
{
    return folded_hash(line) & 0xFFFFFFFF;
}

} // namespace

TEST(RemoveRepeatedLines, KeepsTheFirstOccurrenceInItsOwnCase)
{
    const std::string x9000(9000, 'x');
    // Kept lines are read back in blocks of 64 KiB: lines whose CR LF ends a block, straddles
    // two, or starts the next one.
    const std::string a(65534, 'x'), b(65535, 'x'), c(65536, 'x');
    auto capitals = [](const std::string& line) { return std::string(line.size(), 'X'); };
    std::vector<std::string> far_apart = {"C:\\DOS\\EDIT.COM"};
    for (int k = 0; k < 3000; ++k)
        far_apart.push_back("L" + std::to_string(k));
    std::vector<std::string> far_apart_kept = far_apart;
    far_apart.push_back("c:\\dos\\edit.com");
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {crlf({"A", "B", "C"}), crlf({"A", "B", "C"})},
        {crlf({"A", "b", "a", "B", "a"}), crlf({"A", "b"})},
        {crlf(far_apart), crlf(far_apart_kept)},
        {crlf({"", "A", "", "a", ""}), crlf({"", "A"})},
        // Only a to z are folded.
        {crlf({"C:\\D\xD6S", "C:\\d\xF6s", "[", "{"}),
         crlf({"C:\\D\xD6S", "C:\\d\xF6s", "[", "{"})},
        // The line feed belongs to the compared line.
        {"A\r\na", "A\r\na"},
        {crlf({"ABC", "AB", "ABC", "A", "AB"}), crlf({"ABC", "AB", "A"})},
        // CRs inside a line are dropped before lines are compared; a Ctrl-Z ends the data.
        {"A\rB\r\nab\r\r\nA\r\rb\nAB\r", crlf({"AB"}) + "AB"},
        {"ab\r\nA\rB\r\n", crlf({"ab"})},
        {"A\r\n\x1A"
         "a\r\nB\r\n",
         crlf({"A"})},
        {crlf({x9000, "y", x9000 + "y", x9000}), crlf({x9000, "y", x9000 + "y"})},
        {crlf({a, b, c, capitals(b), capitals(a), b + "y", capitals(c)}), crlf({a, b, c, b + "y"})},
    };
    for (const auto& [list, kept] : cases) {
        EXPECT_EQ(removed(list), kept) << list.substr(0, 40);
        EXPECT_EQ(removed(list, same_for_all), kept) << list.substr(0, 40) << " (one hash)";
        for (std::size_t batch : {1, 7}) {
            EXPECT_EQ(removed(list, folded_hash, std::nullopt, batch), kept)
                << list.substr(0, 40) << " (batches of " << batch << ")";
            EXPECT_EQ(removed(list, same_for_all, std::nullopt, batch), kept)
                << list.substr(0, 40) << " (one hash, batches of " << batch << ")";
        }
    }
}

TEST(RemoveRepeatedLines, AgreesWithASetOfFoldedLinesWhenHashesCollide)
{
    std::mt19937 random(3);
    const std::string alphabet = "aAbB\\\xE9\xC9";
    std::vector<std::string> lines;
    for (int k = 0; k < 3000; ++k) {
        std::string line;
        for (std::size_t n = random() % 7; n > 0; --n)
            line += alphabet[random() % alphabet.size()];
        lines.push_back(line);
    }
    const std::string kept = crlf(testing_support::without_repeats(lines));
    for (LineHash hash : {folded_hash, same_for_all})
        for (std::size_t batch : {std::size_t{1}, std::size_t{100}, keldrano::default_least_batch})
            EXPECT_EQ(removed(crlf(lines), hash, std::nullopt, batch), kept) << batch;
}

TEST(RemoveRepeatedLines, ChecksThatFailAtABatchsEndAreMadeAgainInTheOrderOfTheLines)
{
    // With one hash for every line, each line of a later batch is first taken for a repeat of
    // the list's first line. Batches of 6 bytes hold two of these lines each.
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        // b is new, and B in the same batch repeats it, not A; c repeats C of the batch before.
        {{"A", "C", "b", "B", "c"}, {"A", "C", "b"}},
        // Repeats of x in its own batch and in the batch after it.
        {{"A", "C", "x", "X", "D", "x"}, {"A", "C", "x", "D"}},
        {{"A", "a", "A", "b", "a", "B"}, {"A", "b"}},
        // Both lines of the next batch, looked up while the checks of x and y are still being
        // made, repeat them; so do both of the batch after.
        {{"A", "C", "x", "y", "X", "Y", "x", "y", "z"}, {"A", "C", "x", "y", "z"}},
    };
    for (const Case& c : cases)
        for (LineHash hash : {folded_hash, same_for_all, low_half})
            EXPECT_EQ(removed(crlf(c.lines), hash, std::nullopt, 6), crlf(c.kept)) << crlf(c.lines);
}

TEST(RemoveRepeatedLines, AgreesWithASetOfFoldedLinesAcrossTheStretchesCutAhead)
{
    // Over a MiB, cut in stretches of 64 KiB: lines that end in LF or CR LF
    // or hold CRs inside fall on every side of a stretch's end, and long lines span stretches.
    std::mt19937 random(5);
    std::vector<std::string> lines;
    std::string list;
    std::size_t boundary = 64 * 1024;
    int shift = -3;
    while (list.size() < 1200 * 1024) {
        std::string line;
        while (boundary < list.size())
            boundary += 64 * 1024;
        if (boundary - list.size() < 100) {
            // The next line starts a few bytes before or after the end of a stretch.
            const char* end = shift % 2 ? "\n" : "\r\n";
            line.assign(boundary + shift - list.size() - std::strlen(end), 'f');
            lines.push_back(line);
            list += line + end;
            boundary += 64 * 1024;
            shift = shift == 3 ? -3 : shift + 1;
            continue;
        }
        if (!lines.empty() && random() % 5 == 0) {
            line = lines[random() % lines.size()];
            if (random() % 2)
                line = testing_support::folded_a_z(line);
        } else if (random() % 5000 == 0) {
            line.assign(random() % 150'000, static_cast<char>('a' + random() % 3));
        } else {
            for (std::size_t n = random() % 40; n > 0; --n)
                line += "aBc\\\xE9"[random() % 5];
        }
        lines.push_back(line);
        std::string raw = line;
        if (random() % 8 == 0)
            raw.insert(random() % (raw.size() + 1), "\r");
        list += raw + (random() % 3 == 0 ? "\n" : "\r\n");
    }
    const std::string kept = crlf(testing_support::without_repeats(lines));
    // Batches of a thirty-second of the list (about half a stretch), of one and of two.
    for (LineHash hash : {folded_hash, low_half})
        for (std::size_t batch : {std::size_t{1}, std::size_t{65'536}, std::size_t{131'072}})
            EXPECT_EQ(removed(list, hash, std::nullopt, batch), kept) << batch;
}

TEST(RemoveRepeatedLines, TakesTheCountOfLineFeedsTheListWasWrittenWith)
{
    struct Case {
        std::string list;
        std::uint64_t lines;
        std::optional<std::string> kept; // none: the list fails to read
    };
    // clang-format off
    const Case cases[] = {
        {crlf({"A", "b", "a", "B"}), 4, crlf({"A", "b"})},
        {crlf({"A", "b"}) + "a", 2, crlf({"A", "b"}) + "a"},
        {crlf({"A", "b", "a"}) + "\x1A" + crlf({"c"}), 4, crlf({"A", "b"})},
        {"", 0, ""},
        {crlf({"A", "b", "c"}), 2, std::nullopt},
        {crlf({"A"}), 0, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        if (c.kept)
            EXPECT_EQ(removed(c.list, folded_hash, c.lines), *c.kept) << c.list;
        else
            EXPECT_THROW(removed(c.list, folded_hash, c.lines), listtools::ReadError) << c.list;
    }
}

TEST(FoldedHash, FoldsExactlyTheLettersAToZ)
{
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        for (std::size_t at = 0; at < 17; ++at) {
            std::string line(20, 'q');
            line[at] = c;
            std::string folded(20, 'Q');
            folded[at] = listtools::fold_a_z(c);
            EXPECT_EQ(folded_hash(line), folded_hash(folded)) << b << " at " << at;
            EXPECT_EQ(folded_hash(line.substr(0, at + 1)), folded_hash(folded.substr(0, at + 1)))
                << b << " at the end of " << at + 1;
        }
    }
}
