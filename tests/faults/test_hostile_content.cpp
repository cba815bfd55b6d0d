// Hostile lists through every tool: binary data, NUL bytes, lone CRs and Ctrl-Z everywhere,
// bytes above 0x7F, a line of 100 MB, ten million empty lines. Each run must end normally with
// the result the reading rules give, computed here from the rules, in little memory.
#include "faults/tool_jobs.hpp"
#include "keldrano/keldrano.hpp"
#include "support/keldrano_model.hpp"
#include "support/reading_model.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <malloc.h>
#include <random>
#include <sstream>

using faults::Tool;
using testing_support::ProgramRun;
using testing_support::TempDir;

namespace {

constexpr std::size_t read_limit = 7999;
constexpr std::size_t megabyte = 1000 * 1000;
// Tools that read 7999 characters at a time hold no line whole.
constexpr long small_peak_kib = 32 * 1024;
// A pass that reads whole lines holds a line of 100 MB two and a half times at the most.
constexpr long whole_line_peak_kib = 5 * 100 * megabyte / 2 / 1024 + small_peak_kib;

// The reads a tool makes of a list, by the reading rules; a read that finds nothing comes as an
// empty one.
template <typename Visit>
void for_each_read(std::string_view list, Visit&& visit)
{
    testing_support::for_each_read(list, read_limit,
                                   [&](std::string_view read, bool) { visit(read); });
}

std::string_view without_line_feed(std::string_view read)
{
    if (!read.empty() && read.back() == '\n')
        read.remove_suffix(1);
    return read;
}

// One way of running a tool over list.txt, with the result list the rules give for its reads.
struct Form {
    std::string name;
    const Tool& tool;
    std::vector<std::string> args;
    std::string (*result)(std::string_view list);
    // Standard error of the run, from its number of reads (morival's line count).
    bool counts_lines = false;
};

// Bare names: no component to look up, so every read gives an empty line.
std::string morival_plain(std::string_view list)
{
    std::string out;
    for_each_read(list, [&](std::string_view) { out += "\r\n"; });
    return out;
}

// A quote at the end of every read that is not empty.
std::string keldrano_quoted(std::string_view list)
{
    std::string out;
    for_each_read(list, [&](std::string_view read) {
        std::string_view piece = without_line_feed(read);
        out.append(piece);
        out += piece.empty() ? "\r\n" : "\"\r\n";
    });
    return out;
}

// The quoted reads, each dropped when it equals the one before it; then every line that repeats
// an earlier one, a to z folded; then last to first without blank lines.
std::string keldrano_all_passes(std::string_view list)
{
    std::vector<std::string> edited;
    for_each_read(list, [&](std::string_view read) {
        std::string_view piece = without_line_feed(read);
        std::string line = piece.empty() ? std::string() : std::string(piece) + "\"";
        if (edited.empty() || edited.back() != line)
            edited.push_back(std::move(line));
    });
    return testing_support::crlf(
        testing_support::reversed_without_blanks(testing_support::without_repeats(edited)));
}

// Method 1: the text before every read that is not an empty line; the end adds nothing.
std::string vestruma_text_file(std::string_view list)
{
    std::string out;
    for_each_read(list, [&](std::string_view read) {
        if (read == "\n")
            out += "\r\n";
        else if (!read.empty())
            out += "T" + std::string(without_line_feed(read)) + "\r\n";
    });
    return out;
}

// Method 4 with the same file twice: each read beside itself; empty lines and the end give
// empty lines.
std::string vestruma_file_twice(std::string_view list)
{
    std::string out;
    for_each_read(list, [&](std::string_view read) {
        std::string_view piece = without_line_feed(read);
        out.append(piece);
        out.append(piece);
        out += "\r\n";
    });
    return out;
}

std::vector<Form> forms()
{
    return {
        {"plain", faults::morival(), {"list.txt", "dir.txt"}, morival_plain, true},
        {"/m2", faults::keldrano(), {"list.txt", "/m2"}, keldrano_quoted},
        {"/m2 with every pass",
         faults::keldrano(),
         {"list.txt", "/m2", "/nodoubleC", "/reverse"},
         keldrano_all_passes},
        {"text and file", faults::vestruma(), {"T", "list.txt"}, vestruma_text_file},
        {"the file beside itself",
         faults::vestruma(),
         {"list.txt", "list.txt"},
         vestruma_file_twice},
    };
}

// Runs every form over the list that `write` makes in pieces, so that the test holds none of it
// while the tools run, and checks each against its rules afterwards.
void expect_every_form(const std::function<void(std::ostream&)>& write)
{
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.tool.stem + " " + form.name);
        // What the checks of the form before freed goes back to the system, since the child
        // starts with the test's pages.
        ::malloc_trim(0);
        TempDir dir;
        {
            std::ofstream list(dir.path() / "list.txt", std::ios::binary);
            write(list);
        }
        dir.write("dir.txt", " Directory of C:\\\r\n");
        ProgramRun run = testing_support::run_program(form.tool.program(), form.args, dir.path());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, form.tool.start(form.args) + form.tool.final_message);
        if (faults::why_memory_is_not_measured().empty()) {
            EXPECT_LE(run.peak_rss_kib, small_peak_kib);
        }
        const std::string list = dir.read("list.txt");
        if (form.counts_lines) {
            long reads = 0;
            for_each_read(list, [&](std::string_view) { ++reads; });
            EXPECT_EQ(run.err, " Lines of " + std::to_string(reads) +
                                   " lines complete: " + std::to_string(reads));
        } else {
            EXPECT_EQ(run.err, "");
        }
        // Compared by hand: a failure must not print results of 100 MB.
        const std::string expected = form.result(list);
        const std::string result = dir.read(form.tool.lst());
        EXPECT_EQ(result.size(), expected.size());
        EXPECT_TRUE(result == expected) << form.tool.lst() << " differs from the rules";
        EXPECT_FALSE(dir.exists(form.tool.tmp()));
    }
}

// `n` bytes drawn from `alphabet`, the same on every run.
std::string random_bytes(std::size_t n, const std::string& alphabet, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = alphabet[random() % alphabet.size()];
    return bytes;
}

// Every byte value but Ctrl-Z, and but the colon and the backslash, which would make morival
// look the names up.
std::string every_plain_byte()
{
    std::string alphabet;
    for (int b = 0; b < 256; ++b)
        if (b != 0x1A && b != ':' && b != '\\')
            alphabet += static_cast<char>(b);
    return alphabet;
}

} // namespace

TEST(HostileContent, BinaryDataNulBytesAndHighBytes)
{
    // Line feeds are one byte in 253: lines of every length, some far over the read limit.
    expect_every_form([](std::ostream& out) {
        out << random_bytes(megabyte, every_plain_byte(), 1) << "\x1A"
            << "not data\r\n";
    });
    expect_every_form([](std::ostream& out) {
        for (int k = 0; k < 1000; ++k)
            out << std::string(k % 5, '\0') << "\n";
        out << std::string(20000, '\0');
    });
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high += static_cast<char>(b);
    expect_every_form([&](std::ostream& out) {
        for (std::size_t k = 0; k < high.size(); ++k)
            out << high.substr(k) << high.substr(0, k) << "\r\n";
    });
}

TEST(HostileContent, MorivalFindsNamesWithNulAndHighBytes)
{
    using namespace std::string_literals;
    // Entry lines: the short name in columns 0 to 7, its extension in 9 to 11, the long name
    // from column 44 on.
    const std::string dir_entry =
        "D\0\xE9     "s + std::string(13, ' ') + "<DIR>  01.05.03  12:01 " + "Dir\0\xE9 x"s;
    const std::string file_entry =
        "F\0\xFF      T\0\x80"s + std::string(13, ' ') + "1  01.05.03  12:01 " + "File\0\xFF\x80"s;
    const std::string listing = " Directory of C:\\\r\n" + dir_entry + "\r\n" +
                                " Directory of C:\\Dir\0\xE9 x\r\n"s + file_entry + "\r\n";
    const Tool& tool = faults::morival();
    auto rebuild = [&](std::string name, std::vector<std::string> options, std::string line) {
        std::vector<std::string> args = {"list.txt", "dir.txt"};
        args.insert(args.end(), options.begin(), options.end());
        return testing_support::ProgramCase{
            .name = std::move(name),
            .args = args,
            .files = {{"list.txt", "C:\\D\0\xE9\\F\0\xFF.t\0\x80\r\n"s}, {"dir.txt", listing}},
            .out = tool.start(args) + tool.final_message,
            .err = " Lines of 2 lines complete: 2",
            .results = {{tool.lst(), line + "\r\n\r\n"}}};
    };
    const testing_support::ProgramCase cases[] = {
        rebuild("bytes kept", {"/noANSItoASCII"}, "Dir\0\xE9 x\\File\0\xFF\x80"s),
        rebuild("converted to code page 850", {}, "Dir\0\x82 x\\File\0\x98?"s),
    };
    for (const testing_support::ProgramCase& c : cases)
        testing_support::expect_program_case(tool.program(), c);
}

TEST(HostileContent, LoneCrsAndCtrlZEverywhere)
{
    // CRs count for nothing, also in a long line; the data ends at the first Ctrl-Z.
    expect_every_form([](std::ostream& out) {
        out << "\r\r\rA\rB\r\r\n\r\n\r";
        for (int k = 0; k < 8000; ++k)
            out << "x\r";
        out << "\n"
            << "C\x1A"
            << "D\r\nE";
    });
    expect_every_form([](std::ostream& out) { out << "A\n\r\r\r"; });
    expect_every_form([](std::ostream& out) {
        out << "\x1A"
            << "A\r\n";
    });
    expect_every_form([](std::ostream& out) { out << std::string(read_limit, 'x'); });
    expect_every_form([](std::ostream& out) { out << std::string(5, '\r'); });
}

TEST(HostileContent, ASingleLineOf100MB)
{
    // Letters of both cases in a period that is no divisor of the read limit: the pieces differ,
    // and some repeat, a to z folded.
    const std::string period =
        random_bytes(7993, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 2);
    expect_every_form([&](std::ostream& out) {
        for (std::size_t written = 0; written < 100 * megabyte; written += period.size())
            out << period.substr(0, std::min(period.size(), 100 * megabyte - written));
    });
}

TEST(HostileContent, TenMillionEmptyLines)
{
    expect_every_form([](std::ostream& out) {
        const std::string block(megabyte, '\n');
        for (int k = 0; k < 10; ++k)
            out << block;
    });
}

TEST(HostileContent, TheWholeLinePassesHoldALineOf100MBInLittleMoreThanTwiceItsSize)
{
    // The line edit pass writes no line longer than a piece with its quotes, so only the later
    // passes on their own, in a child of the test, meet a whole line of 100 MB in keldrano.lst.
    const std::string period = random_bytes(7993, "abcdefghijklmnopqrstuvwxyz", 3);
    auto write_line = [&](std::ostream& out, bool capitals) {
        std::string text = capitals ? testing_support::folded_a_z(period) : period;
        for (std::size_t written = 0; written < 100 * megabyte; written += text.size())
            out << text.substr(0, std::min(text.size(), 100 * megabyte - written));
        out << "\r\n";
    };
    struct Row {
        std::string name;
        void (*pass)();
        // The lines of keldrano.lst before and after: 'l' the long line, 'L' it in capitals.
        std::string before;
        std::string after;
    };
    const Row rows[] = {
        {"duplicate removal", keldrano::duplicate_removal_pass, "lyL", "ly"},
        {"reverse pass", keldrano::reverse_pass, "lyL", "Lyl"},
    };
    auto write_list = [&](std::ostream& out, const std::string& lines) {
        for (char c : lines)
            if (c == 'y')
                out << "y\r\n";
            else
                write_line(out, c == 'L');
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The child is a fork of the test: what the test freed goes back to the system first.
        ::malloc_trim(0);
        TempDir dir;
        {
            std::ofstream list(dir.path() / "keldrano.lst", std::ios::binary);
            write_list(list, row.before);
        }
        ProgramRun run = testing_support::run_in_child(
            [&] {
                try {
                    row.pass();
                    return 0;
                } catch (...) {
                    return 1;
                }
            },
            dir.path());
        EXPECT_EQ(run.exit_code, 0);
        if (faults::why_memory_is_not_measured().empty()) {
            EXPECT_LE(run.peak_rss_kib, whole_line_peak_kib);
        }
        std::ostringstream expected;
        write_list(expected, row.after);
        EXPECT_TRUE(dir.read("keldrano.lst") == expected.str());
        EXPECT_FALSE(dir.exists("keldrano.tmp"));
    }
}
