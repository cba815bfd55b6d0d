/*
 * Writes byte strings to temporary files, reads them back and compares each read with the one
 * expected. A hand-written table fixes the rules for TextReader and for a simple model of it; the
 * model then gives the expected reads for large random inputs, for whole lines taken at once and
 * for rewinds across blocks. Raw text is compared with the input bytes up to the first Ctrl-Z. The
 * last tests check which names can be opened, for the forward and the backward reader alike.
 */
#include "lib/backward_text_reader.hpp"
#include "lib/text_reader.hpp"
#include "support/random_text.hpp"
#include "support/reading_model.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using listtools::read_limit;
using listtools::TextReader;
using testing_support::TempDir;

namespace {

// What one read gave: its text (when it delivered any) and the end-of-file state after it.
struct Read {
    // False when the read met the end before any character; text is then left empty here, whatever
    // the caller's string still holds.
    bool delivered;
    std::string text;
    bool eof;
    bool operator==(const Read&) const = default;
};

// GoogleTest prints failed comparisons through this. Texts over 20 characters are shown by length,
// so a piece of 7999 x's appears as "7999 chars".
std::ostream& operator<<(std::ostream& os, const Read& r)
{
    return os << "{"
              << (r.delivered ? "\"" +
                                    (r.text.size() > 20 ? std::to_string(r.text.size()) + " chars"
                                                        : r.text) +
                                    "\""
                              : "nothing")
              << (r.eof ? ", eof}" : "}");
}

// The loop every tool runs: test the end-of-file state, then read.
std::vector<Read> read_all(const std::string& bytes, std::size_t limit = read_limit)
{
    TempDir dir;
    dir.write("in.txt", bytes);
    auto in = TextReader::open((dir.path() / "in.txt").string());
    EXPECT_TRUE(in.has_value());
    std::vector<Read> reads;
    // A starting value no read produced shows whether a first read that delivers nothing leaves
    // the string alone.
    std::string line = "held";
    while (!in->eof()) {
        bool delivered = in->read_line(line, limit);
        reads.push_back({delivered, delivered ? line : "", in->eof()});
        if (!delivered) {
            // The current read is already in the list, so the text the string should still hold is
            // at size() - 2.
            EXPECT_EQ(line, reads.size() > 1 ? reads[reads.size() - 2].text : "held");
        }
    }
    return reads;
}

// The same loop over the reading model.
std::vector<Read> model(const std::string& bytes, std::size_t limit = read_limit)
{
    std::vector<Read> reads;
    // The model reports a read without characters as an empty view, which counts as nothing
    // delivered.
    testing_support::for_each_read(bytes, limit, [&](std::string_view read, bool eof) {
        reads.push_back({!read.empty(), std::string(read), eof});
    });
    return reads;
}

struct StreamCase {
    const char* name;
    std::string bytes;
    std::vector<Read> reads;
};

// The longest piece one read gives at the default limit. A line feed after it no longer fits and
// comes as a read of its own.
const std::string x7999(7999, 'x');

} // namespace

TEST(TextReader, ReadsByTheTextModeRules)
{
    // clang-format off
    const std::vector<StreamCase> cases = {
        {"last line with line feed", "A\nB\n", {{true, "A\n", false}, {true, "B\n", false}, {false, "", true}}},
        {"last line without line feed", "A\nB", {{true, "A\n", false}, {true, "B", true}}},
        {"empty file", "", {{false, "", true}}},
        {"lone line feed", "\n", {{true, "\n", false}, {false, "", true}}},
        {"CR LF", "A\r\nB\r\n", {{true, "A\n", false}, {true, "B\n", false}, {false, "", true}}},
        {"lone CR dropped", "A\rB\n", {{true, "AB\n", false}, {false, "", true}}},
        {"CR at the very end", "A\r", {{true, "A", true}}},
        {"Ctrl-Z mid-file", "A\n\x1A" "B\n", {{true, "A\n", false}, {false, "", true}}},
        {"Ctrl-Z ends a line", "AB\x1A\n", {{true, "AB", true}}},
        {"7999 and a line feed", x7999 + "\n", {{true, x7999, false}, {true, "\n", false}, {false, "", true}}},
        {"8000 and a line feed", x7999 + "x\n", {{true, x7999, false}, {true, "x\n", false}, {false, "", true}}},
        {"7999 without line feed", x7999, {{true, x7999, false}, {false, "", true}}},
        {"8000 without line feed", x7999 + "x", {{true, x7999, false}, {true, "x", true}}},
        {"twice 7999 without line feed", x7999 + x7999, {{true, x7999, false}, {true, x7999, false}, {false, "", true}}},
        {"CRs do not count to the limit", std::string(7998, 'x') + "\r\rx\n", {{true, x7999, false}, {true, "\n", false}, {false, "", true}}},
    };
    // clang-format on
    for (const StreamCase& c : cases) {
        EXPECT_EQ(read_all(c.bytes), c.reads) << c.name;
        // The model has to pass the same table, because later tests take its answers as the
        // expected ones.
        EXPECT_EQ(model(c.bytes), c.reads) << c.name << " (model)";
    }
}

TEST(TextReader, AgreesWithTheRulesOnLargeMixedInput)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // About half the inputs stay under 300 bytes, where the end of the file matters most; the
        // others have 200000 to 599999 bytes.
        std::size_t size = random() % 2 ? random() % 300 : 200000 + random() % 400000;
        std::string bytes = testing_support::random_text(random, size, round % 4 == 0, 3, 20000);
        // Even rounds use a limit of 1 to 50, which cuts many lines into several reads; odd rounds
        // keep the default.
        std::size_t limit = round % 2 ? read_limit : 1 + random() % 50;
        ASSERT_EQ(read_all(bytes, limit), model(bytes, limit)) << "round " << round;
    }
}

// The reads of the loop that copies a list: whole CR LF lines taken at once where the reader
// has them, each given here as the read that would have delivered it, and single reads between.
std::vector<Read> taken_and_read(const std::string& bytes, std::size_t most)
{
    TempDir dir;
    dir.write("in.txt", bytes);
    auto in = TextReader::open((dir.path() / "in.txt").string());
    std::vector<Read> reads;
    std::string line;
    while (!in->eof()) {
        // May return no bytes, when the next line is not one it can hand over whole; the single
        // read below then moves the loop on.
        listtools::CrLfLines taken = in->take_crlf_lines(most);
        EXPECT_LE(taken.ends.size(), most);
        if (!taken.bytes.empty()) {
            // Line ends are worked out again from the bytes. Each is the offset just past a line
            // feed, so "A\r\nBC\r\n" gives 3 and 7.
            std::vector<std::uint32_t> found;
            for (std::size_t crlf;
                 (crlf = taken.bytes.find("\r\n", found.empty() ? 0 : found.back())) !=
                 std::string_view::npos;) {
                std::size_t from = found.empty() ? 0 : found.back();
                // The eof state is false because a read that stops at a line feed has not yet
                // looked beyond it, even on the last line of the file.
                reads.push_back(
                    {true, std::string(taken.bytes.substr(from, crlf - from)) + "\n", false});
                found.push_back(static_cast<std::uint32_t>(crlf + 2));
            }
            // The bytes must stop exactly at a line end; a partial line would be lost to the next
            // read.
            EXPECT_EQ(found.empty() ? 0 : found.back(), taken.bytes.size());
            EXPECT_EQ(std::vector<std::uint32_t>(taken.ends.begin(), taken.ends.end()), found);
            continue;
        }
        bool delivered = in->read_line(line);
        reads.push_back({delivered, delivered ? line : "", in->eof()});
    }
    return reads;
}

TEST(TextReader, TakesWholeCrLfLinesAsReadsWouldDeliverThem)
{
    // Lines in CR LF around the limit, the ends of the reader's blocks and of its 16-byte scan,
    // with now and then a line feed alone or a CR inside; a few lines at a time or all there are;
    // every fourth round over ten blocks.
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        const bool long_input = round % 4 == 3;
        std::string bytes;
        while (bytes.size() < (long_input ? 2500000u : 700000u)) {
            // About one line in fifty has 7990 to 8001 characters, on both sides of the 7999 that
            // fit in one read; the others have at most 39.
            std::size_t n = random() % 50 == 0 ? 7990 + random() % 12 : random() % 40;
            std::string text(n, 'x');
            if (random() % 60 == 0)
                text.insert(random() % (n + 1), "\r");
            bytes += text + (random() % 40 == 0 ? "\n" : "\r\n");
        }
        // Drops the final line feed, so the input ends in a CR or in a line without an end.
        if (round % 3 == 1)
            bytes.pop_back();
        // A Ctrl-Z at a random place ends the text there, possibly between a CR and its line feed.
        if (round % 3 == 2)
            bytes.insert(random() % bytes.size(), "\x1A");
        // Rounds go through one line at a time, five at a time, and no bound for the last two of
        // every four.
        std::size_t most = round % 4 == 0 ? 1 : round % 4 == 1 ? 5 : listtools::whole_lines;
        ASSERT_EQ(taken_and_read(bytes, most), model(bytes)) << "round " << round;
    }
}

TEST(TextReader, ReadsRewindsAndRawTextAgreeOverManyBlocks)
{
    // Read in blocks, a file gives what a reader from the start gives: in reads that stop
    // anywhere, after a rewind and as raw text, with the first line read before or with the
    // rest.
    constexpr std::size_t mib = 1 << 20;
    std::mt19937 random(5);
    const std::string mixed = testing_support::random_text(random, 6 * mib, false, 50, 9000);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The second row is cut to exactly 4 MiB, so the end comes with no partial block behind it. In
    // the third, a whole further copy of the text follows the Ctrl-Z and must not show up.
    const Row rows[] = {
        {"mixed lines", mixed},
        {"ending with a full block", mixed.substr(0, 4 * mib)},
        {"Ctrl-Z in a later block", mixed.substr(0, 5 * mib + 77) + "\x1A" + mixed},
    };
    for (const Row& row : rows) {
        for (bool first_line_alone : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (first_line_alone ? ", first line alone" : ""));
            const std::vector<Read> whole = model(row.bytes);
            TempDir dir;
            dir.write("in.txt", row.bytes);
            auto in = TextReader::open((dir.path() / "in.txt").string());
            std::vector<Read> reads;
            std::string line;
            // Reading one line before the loop lets the reader start with a small request; the
            // read is recorded, so the count below stays right.
            if (first_line_alone) {
                bool delivered = in->read_line(line);
                reads.push_back({delivered, delivered ? line : "", in->eof()});
            }
            // The three stops lie a third of the way in, one read before the end, and halfway,
            // each followed by a rewind, so the later passes start from different reader states.
            for (std::size_t stop : {whole.size() / 3, whole.size() - 1, whole.size() / 2}) {
                while (!in->eof() && reads.size() < stop) {
                    bool delivered = in->read_line(line);
                    reads.push_back({delivered, delivered ? line : "", in->eof()});
                }
                // This also fails when the end came too early, since fewer than stop reads would
                // then be held.
                ASSERT_EQ(reads, std::vector<Read>(whole.begin(), whole.begin() + stop));
                in->rewind();
                reads.clear();
            }
            std::string_view raw = row.bytes;
            // Without a Ctrl-Z, find gives npos and substr keeps the whole input, so one line
            // serves the three rows.
            EXPECT_EQ(in->raw_text().bytes(), raw.substr(0, raw.find('\x1A')));
        }
    }
}

TEST(TextReader, RewindStartsOverAndClearsTheState)
{
    TempDir dir;
    // The literal is split because C is a hex digit and would otherwise become part of the \x
    // escape.
    dir.write("in.txt", "A\r\nB\x1A"
                        "C\n");
    auto in = TextReader::open((dir.path() / "in.txt").string());
    std::string line;
    ASSERT_TRUE(in->read_line(line));
    // This read stops at the Ctrl-Z, so it delivers "B" and sets the end-of-file state at once.
    ASSERT_TRUE(in->read_line(line));
    EXPECT_EQ(line, "B");
    EXPECT_TRUE(in->eof());
    in->rewind();
    EXPECT_FALSE(in->eof());
    ASSERT_TRUE(in->read_line(line));
    EXPECT_EQ(line, "A\n");
    // Raw text starts at the beginning of the file although one line was already read, keeps the
    // CR, and leaves the reader at its end.
    EXPECT_EQ(in->raw_text().bytes(), "A\r\nB");
    EXPECT_TRUE(in->eof());
}

TEST(TextReader, RawTextEndsAtTheFirstCtrlZWhoeverCutsIt)
{
    TempDir dir;
    dir.write("in.txt", "A\r\nB\x1A"
                        "C\x1A\n");
    auto in = TextReader::open((dir.path() / "in.txt").string());
    EXPECT_EQ(in->raw_text().bytes(), "A\r\nB");
    // With this choice the bytes may run on past the Ctrl-Z, so the caller searches for the first
    // one. The result is kept in a variable because a string_view does not own its bytes.
    listtools::RawText uncut = in->raw_text(TextReader::CtrlZ::cut_by_caller);
    std::string_view whole = uncut.bytes();
    EXPECT_EQ(whole.substr(0, whole.find('\x1A')), "A\r\nB");
    EXPECT_TRUE(in->eof());
}

TEST(TextReader, WholeLinesHaveNoLimit)
{
    // 20000 characters would take three reads at the default limit; here the line and its line
    // feed come in one.
    std::string long_line(20000, 'y');
    EXPECT_EQ(read_all(long_line + "\nz", listtools::whole_lines),
              (std::vector<Read>{{true, long_line + "\n", false}, {true, "z", true}}));
}

// Both readers open by the same rules: nothing under a name that is no file, and where it must be
// a regular file, nothing else under its name is waited on or read.
template <class Reader>
class ReaderOpen : public ::testing::Test {
};
using Readers = ::testing::Types<TextReader, listtools::BackwardTextReader>;
// Each test below runs once for either reader, with TypeParam as the reader's type.
TYPED_TEST_SUITE(ReaderOpen, Readers);

TYPED_TEST(ReaderOpen, ADirectoryOrAMissingFileDoesNotOpen)
{
    TempDir dir;
    // POSIX lets a directory be opened for reading, so a successful open call does not yet mean
    // there is a file to read.
    EXPECT_FALSE(TypeParam::open(dir.path().string()).has_value());
    EXPECT_FALSE(TypeParam::open((dir.path() / "missing").string()).has_value());
}

TYPED_TEST(ReaderOpen, OnlyARegularFileOpensAsOne)
{
    TempDir dir;
    std::string fifo = (dir.path() / "fifo").string();
    // The FIFO has no writer, so a reader that opened it in the ordinary blocking way would never
    // return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(TypeParam::open_regular(fifo).has_value());
    EXPECT_FALSE(TypeParam::open_regular(dir.path().string()).has_value());
    EXPECT_FALSE(TypeParam::open_regular((dir.path() / "missing").string()).has_value());
    dir.write("plain.txt", "a\r\n");
    // Shows that the refusals above come from the kind of file, not from open_regular refusing
    // whatever it is given.
    EXPECT_TRUE(TypeParam::open_regular((dir.path() / "plain.txt").string()).has_value());
}
