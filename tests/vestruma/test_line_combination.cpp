/*
 * Checks vestruma::combine_lines against literal results and against a plain model. A Case holds
 * the inputs of one join; combined runs it through real files and returns the bytes written, while
 * modelled works out the same bytes in memory with ModelReader. The table pins down small cases
 * and the read limit by hand, the random test compares both paths on large lists, and a third test
 * covers a read that fails.
 */
#include "vestruma/line_combination.hpp"

#include "lib/combistring.hpp"
#include "support/program_case.hpp"
#include "support/reading_model.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using listtools::read_limit;
using listtools::TextReader;
using listtools::TextWriter;
using testing_support::crlf;
using testing_support::TempDir;
using vestruma::Method;

namespace {

// A missing file and an empty one differ: without a value no file is written and the input stays
// empty, while "" gives a reader over a file of no bytes. The random test leaves `result` empty
// and takes the expected bytes from modelled.
struct Case {
    const char* name;
    Method method;
    std::optional<std::string> file1; // empty: the method reads no file 1
    std::optional<std::string> file2;
    vestruma::Texts texts;
    std::string result;
};

std::optional<TextReader> open_fixture(const TempDir& dir, const char* name,
                                       const std::optional<std::string>& bytes)
{
    if (!bytes)
        return std::nullopt;
    dir.write(name, *bytes);
    return TextReader::open((dir.path() / name).string());
}

std::string combined(const Case& c)
{
    TempDir dir;
    vestruma::Inputs inputs{open_fixture(dir, "in1.txt", c.file1),
                            open_fixture(dir, "in2.txt", c.file2)};
    std::optional<TextWriter> out = TextWriter::create((dir.path() / "out.tmp").string());
    vestruma::combine_lines(c.method, inputs, c.texts, *out);
    // Closed before the read below, so that the comparison sees the finished file.
    out->close();
    return dir.read("out.tmp");
}

// The joins written plainly: the reading model's reads, each joined by combistring, every line
// feed written as CR LF.
std::string modelled(const Case& c)
{
    std::string out;
    std::string joined;
    // Joins with the library's own combistring, so the model judges how lines are read and paired,
    // not the join itself; the literal results of the table cover that. The count passed is 2 when
    // two lists are joined and 1 for a single list.
    auto put = [&](std::string_view string1, std::string_view string2, std::string_view string3,
                   int filecount) {
        listtools::combistring(joined, string1, string2, string3, filecount);
        for (char ch : joined)
            out += ch == '\n' ? std::string_view("\r\n") : std::string_view(&ch, 1);
    };
    auto read = [](testing_support::ModelReader& reader, std::string& line) {
        // A read without data leaves the string as it was. Without the clearing, the last line of
        // the shorter file would be joined again in the passes that follow.
        if (!reader.read_line(line, read_limit))
            line.clear();
    };
    const vestruma::Texts& t = c.texts;
    std::string line1;
    std::string line2;
    if (c.file1 && c.file2) {
        testing_support::ModelReader in1(*c.file1);
        testing_support::ModelReader in2(*c.file2);
        // Goes on until both files have met their end, the finished one giving empty lines. With
        // "A\n" and "X\nY" the first pass joins A and X; the second finds nothing in file 1, reads
        // Y and ends both. Two empty files still make one pass, and so one line.
        while (!in1.eof() || !in2.eof()) {
            read(in1, line1);
            read(in2, line2);
            if (c.method == Method::file_file)
                put(line1, line2, {}, 2);
            else
                put(line1, t.row3, line2, 2);
        }
        return out;
    }
    testing_support::ModelReader in(c.file1 ? *c.file1 : *c.file2);
    while (!in.eof()) {
        // Unlike the loop over two files, a read that finds nothing writes nothing here: an empty
        // file gives an empty result, and "A\n" gives one line although a second read is needed to
        // meet the end.
        if (!in.read_line(line1, read_limit))
            continue;
        if (c.method == Method::text_file)
            put(t.row1, line1, {}, 1);
        else if (c.method == Method::file_text)
            put(line1, t.row2, {}, 1);
        else
            put(t.row1, line1, t.row3, 1);
    }
    return out;
}

// Mostly lines in CR LF, among them empty ones, now and then a line feed alone, a CR inside or a
// line around the read limit, over several of the reader's blocks.
std::string random_list(std::mt19937& random, std::size_t size)
{
    std::string bytes;
    while (bytes.size() < size) {
        // About one line in 200 has 7990 to 8009 characters, on both sides of the 7999 that one
        // read takes; of the others a fifth are empty and the rest have up to 59.
        std::size_t n = random() % 200 == 0 ? 7990 + random() % 20
                        : random() % 5 == 0 ? 0
                                            : random() % 60;
        std::string text(n, 'x');
        if (random() % 100 == 0)
            text.insert(random() % (n + 1), "\r");
        bytes += text + (random() % 50 == 0 ? "\n" : "\r\n");
    }
    // Takes off the last line feed and may leave its CR, which the reading rules drop. `size` must
    // be large enough that bytes remain, or the modulo below divides by zero; the callers pass at
    // least 1000.
    if (random() % 3 == 0)
        bytes.pop_back();
    // A Ctrl-Z at a random place ends the data there, so the bytes after it must not reach the
    // result.
    if (random() % 4 == 0)
        bytes.insert(random() % bytes.size(), "\x1A");
    return bytes;
}

const std::string long_line = std::string(7999, 'a') + "tail";
// One read takes the 7999 characters and leaves the line feed for the next, which delivers it as
// an empty line. The tail of long_line comes with the second read in the same way.
const std::string exact_line = std::string(7999, 'b');

} // namespace

// The digit in a row's name stands for the method. In methods 4 and 5 a final line feed in the
// longer file costs one more pass: "A1\nA2\n" meets its end only in the third read, which adds an
// empty line or the text alone. Without that line feed the second read already meets the end and
// nothing is added.
TEST(CombineLines, JoinsTextsAndLinesByEachMethod)
{
    const std::string files = crlf({"C:\\Windows\\Info.txt", "D:\\Programm\\Readme.txt"});
    // clang-format off
    const Case cases[] = {
        {"1: a text before every line", Method::text_file, {}, files, {"Print /p "},
         crlf({"Print /p C:\\Windows\\Info.txt", "Print /p D:\\Programm\\Readme.txt"})},
        {"1: an empty line stays empty", Method::text_file, {}, "A\n\nB\n", {"T "},
         crlf({"T A", "", "T B"})},
        {"1: last line without line feed", Method::text_file, {}, "A\nB", {"T "},
         crlf({"T A", "T B"})},
        {"1: empty file", Method::text_file, {}, "", {"T "}, ""},
        {"2: a text after every line", Method::file_text, "A\r\n\r\nB", {}, {"", " /y"},
         crlf({"A /y", "", "B /y"})},
        {"3: texts around every line", Method::text_file_text, {}, "A\n\nB", {"copy ", "", " X"},
         crlf({"copy A X", "", "copy B X"})},
        {"3: empty file", Method::text_file_text, {}, "", {"copy ", "", " X"}, ""},
        {"4: two lines each, an extra empty line", Method::file_file, "A1\nA2\n", "B1\nB2\n", {},
         crlf({"A1B1", "A2B2", ""})},
        {"4: file 1 longer", Method::file_file, "A1\nA2\nA3\n", "B1\n", {},
         crlf({"A1B1", "A2", "A3", ""})},
        {"4: empty lines on both sides and on one", Method::file_file, "A\n\n\nD\n", "W\n\nY\n\n", {},
         crlf({"AW", "", "Y", "D", ""})},
        {"4: no final line feeds, no extra line", Method::file_file, "A\nB", "X\nY", {},
         crlf({"AX", "BY"})},
        {"4: the longer file has no final line feed", Method::file_file, "A\nB\nC", "X\n", {},
         crlf({"AX", "B", "C"})},
        {"4: the last line of file 2 fills the last pass", Method::file_file, "A\n", "X\nY", {},
         crlf({"AX", "Y"})},
        {"4: both files empty", Method::file_file, "", "", {}, crlf({""})},
        {"5: two lines each, the text alone at the end", Method::file_text_file, "A1\nA2\n", "B1\nB2\n",
         {"", "", " = "}, crlf({"A1 = B1", "A2 = B2", " = "})},
        {"5: file 2 longer", Method::file_text_file, "A\n", "X\nY\nZ\n", {"", "", " = "},
         crlf({"A = X", " = Y", " = Z", " = "})},
        {"5: file 1 longer", Method::file_text_file, "A\nB\n", "X\n", {"", "", " = "},
         crlf({"A = X", "B = ", " = "})},
        {"5: both lines empty", Method::file_text_file, "\n", "\n", {"", "", " = "},
         crlf({"", " = "})},
        {"5: both files empty", Method::file_text_file, "", "", {"", "", " = "}, crlf({" = "})},
        {"1: a text that starts with a line feed", Method::text_file, {}, "A\n\n", {"\nT"}, crlf({"", "", "T"})},
        {"5: texts of one character", Method::file_text_file, "A\n", "X\n", {"1", "", "2"},
         crlf({"A2X", "2"})},
        {"5: a text that holds a line feed", Method::file_text_file, "A\n", "X\n", {"", "", "=\nY"}, crlf({"A=", "YX", "=", "Y"})},
        {"1: a long line in pieces of 7999", Method::text_file, {}, long_line + "\n", {"T"},
         crlf({"T" + long_line.substr(0, 7999), "Ttail"})},
        {"1: a line of exactly 7999 leaves its line feed as an empty line", Method::text_file, {},
         exact_line + "\nB\n", {"T"}, crlf({"T" + exact_line, "", "TB"})},
        {"4: the pieces of a long line pair with the other file's lines", Method::file_file,
         long_line + "\n", "X\nY\n", {}, crlf({long_line.substr(0, 7999) + "X", "tailY", ""})},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(combined(c), c.result) << c.name;
}

TEST(CombineLines, EndsTheMethodOnAReadError)
{
    // Opens as a file of its own, but every read from the start fails.
    const std::string unreadable = "/proc/self/mem";
    // One method that reads file 2 alone and one that reads both, where file 1 is readable and
    // must not hide the error of file 2.
    for (Method method : {Method::text_file, Method::file_file}) {
        TempDir dir;
        vestruma::Inputs inputs{open_fixture(dir, "in1.txt", "A\nB\n"),
                                TextReader::open(unreadable)};
        // The open has to succeed, so that the exception expected below comes from the reads
        // inside combine_lines.
        ASSERT_TRUE(inputs.in2);
        std::optional<TextWriter> out = TextWriter::create((dir.path() / "out.tmp").string());
        EXPECT_THROW(vestruma::combine_lines(method, inputs, {"T"}, *out), listtools::ReadError)
            << static_cast<int>(method);
    }
}

TEST(CombineLines, JoinsLargeMixedListsAsLineByLineReadsWould)
{
    // A fixed seed gives the same lists in each run, so a failing round can be repeated.
    std::mt19937 random(5);
    const vestruma::Texts plain{"copy ", " /y", " = "};
    // Line feeds at the start, inside and at the end of the texts, some of them taken by the join.
    const vestruma::Texts with_line_feeds{"\ncopy\n", "\n /y\n\n", " =\n"};
    for (int round = 0; round < 8; ++round) {
        const vestruma::Texts& texts = round < 6 ? plain : with_line_feeds;
        // File 2 shorter, longer or as long as file 1.
        std::string file1 = random_list(random, 300000 + random() % 500000);
        // Rounds 0, 3 and 6 make file 2 short, about 1000 bytes against at least 300000. The swap
        // in odd rounds turns this around in round 3, where file 1 is the short one.
        std::string file2 = random_list(random, round % 3 == 0 ? 1000 : 300000 + random() % 500000);
        if (round % 2)
            std::swap(file1, file2);
        const Case cases[] = {
            {"1", Method::text_file, {}, file2, texts, {}},
            {"2", Method::file_text, file1, {}, texts, {}},
            {"3", Method::text_file_text, {}, file2, texts, {}},
            {"4", Method::file_file, file1, file2, texts, {}},
            {"5", Method::file_text_file, file1, file2, texts, {}},
        };
        // Stops at the first mismatch, since one failure may already print texts of several
        // hundred thousand bytes.
        for (const Case& c : cases)
            ASSERT_EQ(combined(c), modelled(c)) << "method " << c.name << ", round " << round;
    }
}
