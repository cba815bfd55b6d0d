// The indexed lookup against the plain line-by-line scan: over many generated listings and
// lists, in both modes, every byte of the result list, standard output and standard error
// must agree.
#include "morival/indexed_lookup.hpp"
#include "oracle/captured_run.hpp"
#include "oracle/listing_generator.hpp"
#include "oracle/literal_scan.hpp"
#include "support/run_program.hpp"
#include "support/working_directory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// The current directory of a test's runs until the end of the scope, in memory where the system
// allows.
struct RunDirectory {
    testing_support::TempDir files{testing_support::memory_temp_directory()};
    testing_support::ScopedWorkingDirectory in_dir{files.path()};
};

// A run frees what it took (its batches of list lines among it) and the next one takes as much
// again: the test's process keeps that memory rather than give it back to the system and fault it
// in anew for every run. (Setting either stops the C library from moving the other on its own.)
void keep_freed_memory()
{
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

int cases_per_mode()
{
    const char* n = std::getenv("DIFFERENTIAL_CASES");
    return n ? std::atoi(n) : 10000;
}

// The generated cases of a mode are run in this many slices, each a test of its own, so that
// they run side by side.
constexpr int slices_per_mode = 10;

// Each case comes from its own seed, its mode and its number, so that a slice, or one case
// that failed, is made again without those before it.
void compare_modes(bool pro, int slice)
{
    keep_freed_memory();
    RunDirectory run_dir;
    const testing_support::TempDir& dir = run_dir.files;
    const fs::path& before = run_dir.in_dir.previous();
    int n = cases_per_mode();
    for (int k = n * slice / slices_per_mode; k < n * (slice + 1) / slices_per_mode; ++k) {
        std::seed_seq seed{pro ? 2 : 1, k};
        std::mt19937_64 random(seed);
        oracle::GeneratedCase c = oracle::generate_case(random, pro);
        dir.write("list.txt", c.list);
        dir.write("dir.txt", c.listing);
        std::vector<std::string> args = {"list.txt", "dir.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        oracle::Outcome literal = oracle::captured_run(args, morival::literal_scan);
        oracle::Outcome indexed = oracle::captured_run(args, morival::indexed_lookup);
        if (!(literal == indexed)) {
            // The failing case is kept where the test ran, to be run again by hand.
            std::string name =
                std::string("differential-") + (pro ? "pro-" : "sorted-") + std::to_string(k);
            std::ofstream(before / (name + "-list.txt"), std::ios::binary) << c.list;
            std::ofstream(before / (name + "-dir.txt"), std::ios::binary) << c.listing;
        }
        ASSERT_EQ(literal.code, indexed.code) << "case " << k;
        ASSERT_EQ(literal.lst, indexed.lst) << "case " << k;
        ASSERT_EQ(literal.out, indexed.out) << "case " << k;
        ASSERT_EQ(literal.err, indexed.err) << "case " << k;
    }
}

// list.txt against dir.txt under /V, sorted and /pro: both lookups agree, and the result list
// holds `found`, so the case reaches what it is made for.
void expect_modes_agree(std::string_view found)
{
    for (const char* mode : {"", "/pro"}) {
        std::vector<std::string> args = {"list.txt", "dir.txt", "/V"};
        if (*mode)
            args.push_back(mode);
        oracle::Outcome literal = oracle::captured_run(args, morival::literal_scan);
        oracle::Outcome indexed = oracle::captured_run(args, morival::indexed_lookup);
        EXPECT_EQ(literal, indexed) << mode;
        EXPECT_NE(indexed.lst.find(found), std::string::npos) << mode;
    }
}

// A listing of more than 16 MiB, which the index reads in parts side by side: every directory
// holds the same short names, so a lookup that crossed a part's edge would find another
// directory's entry.
std::string large_listing(int directories, int files)
{
    auto number = [](int n) {
        std::string digits = std::to_string(n);
        return std::string(4 - digits.size(), '0') + digits;
    };
    auto entry = [](const std::string& name, const std::string& ext, const std::string& long_name) {
        std::string line =
            name + std::string(9 - name.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
        return line + "        12.345  01.05.03  12:01 " + long_name + "\r\n";
    };
    std::string listing = " Directory of C:\\\r\n\r\n";
    for (int d = 0; d < directories; ++d)
        listing += entry("D" + number(d), "", "Directory " + number(d));
    for (int d = 0; d < directories; ++d) {
        listing += "\r\n Directory of C:\\Directory " + number(d) + "\r\n\r\n";
        for (int f = 0; f < files; ++f)
            listing +=
                entry("F" + number(f), "TXT", "File " + number(f) + " in " + number(d) + ".txt");
    }
    return listing;
}

} // namespace

TEST(LookupDifferential, AListingIndexedInPartsAgreesWithTheLineByLineScan)
{
    RunDirectory run_dir;
    const testing_support::TempDir& dir = run_dir.files;
    constexpr int directories = 1000, files = 300;
    dir.write("dir.txt", large_listing(directories, files));
    ASSERT_GT(fs::file_size(dir.path() / "dir.txt"), 16u << 20);
    std::mt19937_64 random(3);
    std::string list;
    for (int k = 0; k < 40; ++k) {
        int d = static_cast<int>(random() % directories);
        int f = static_cast<int>(random() % (files + 10));
        list += "C:\\D" + std::to_string(10000 + d).substr(1) + "\\F" +
                std::to_string(10000 + f).substr(1) + ".TXT\r\n";
    }
    dir.write("list.txt", list);
    expect_modes_agree("File 0");
}

// Lists long enough to be looked up in several batches of many tasks: the lines of a generated
// list again and again, under /V, so that misses, searches that run to the listing's end and
// rewinds fall on every side of the edges where the work is split.
TEST(LookupDifferential, ListsLookedUpSideBySideAgreeWithTheLineByLineScan)
{
    RunDirectory run_dir;
    const testing_support::TempDir& dir = run_dir.files;
    std::mt19937_64 random(4);
    for (int k = 0; k < 30; ++k) {
        bool pro = k % 2 == 1;
        oracle::GeneratedCase c = oracle::generate_case(random, pro);
        std::string list;
        while (!c.list.empty() && list.size() < 200'000)
            list += c.list + "\n";
        dir.write("list.txt", list);
        dir.write("dir.txt", c.listing);
        std::vector<std::string> args = {"list.txt", "dir.txt", "/V"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        oracle::Outcome literal = oracle::captured_run(args, morival::literal_scan);
        oracle::Outcome indexed = oracle::captured_run(args, morival::indexed_lookup);
        ASSERT_EQ(literal, indexed) << "case " << k;
    }
}

// One tree listed twice, under drive C and again under drive D, whose root alone holds SUB:
// a search that finds it goes on past C's Sub, whose path it then searches for and finds only
// in D's. Entries of every head up to 12 characters are looked up in both copies.
TEST(LookupDifferential, APathListedTwiceAgreesWithTheLineByLineScan)
{
    RunDirectory run_dir;
    const testing_support::TempDir& dir = run_dir.files;
    auto entry = [](const std::string& head, const std::string& long_name) {
        return head + std::string(12 - head.size(), ' ') + "        12.345  01.05.03  12:01 " +
               long_name + "\r\n";
    };
    struct Head {
        std::string head; // the first 12 characters of an entry line
        std::string name; // its NAME.EXT
    };
    // clang-format off
    const Head heads[] = {
        {"A        TXT", "A.TXT"},       {"AB       T", "AB.T"},            {"ABC      TX", "ABC.TX"},
        {"ABCD     TXT", "ABCD.TXT"},    {"ABCDE    TXT", "ABCDE.TXT"},     {"ABCDEF   TXT", "ABCDEF.TXT"},
        {"ABCDEFG  TXT", "ABCDEFG.TXT"}, {"ABCDEFGH TXT", "ABCDEFGH.TXT"},   {"ABCDEFGHIJKL", "ABCDEFGHIJKL.JKL"},
        {"ABCDEFGHI XY", "ABCDEFGHI"},   {"ABCDEFGHIJ Z", "ABCDEFGHIJ.J"},   {"AB CD    TXT", "AB.TXT"},
        {"abcdefgh txt", "ABCDEFGH.TXT"}, {"\xC4\xD6       \xDC", "\xC4\xD6.\xDC"}, {"A.B.C    D.E", "A.B.C.D.E"},
    };
    // clang-format on
    std::string listing;
    for (const char* drive : {"C", "D"}) {
        std::string root = std::string(" Directory of ") + drive + ":\\";
        listing += root + "\r\n\r\n" + entry(*drive == 'C' ? "SUBC" : "SUB", "Sub");
        listing += root + "Sub\r\n\r\n" + entry("DEEPER", "Deeper");
        for (std::size_t k = 0; k < std::size(heads); ++k)
            if (*drive == 'D' || k % 2 == 0)
                listing += entry(heads[k].head, std::string(drive) + " long " + std::to_string(k));
        listing += root + "Sub\\Deeper\r\n\r\n" + entry("LAST", std::string(drive) + " last");
    }
    std::string list = "C:\\SUB\\DEEPER\\LAST\r\nC:\\SUBC\\DEEPER\\LAST\r\nC:\\NOSUCH\\LAST\r\n";
    for (const Head& head : heads)
        list += "C:\\SUBC\\" + head.name + "\r\nC:\\SUB\\" + head.name + "\r\n";
    dir.write("list.txt", list);
    dir.write("dir.txt", listing);
    expect_modes_agree("D long 1");
}

class LookupDifferentialSlice : public testing::TestWithParam<int> {};

TEST_P(LookupDifferentialSlice, SortedModeAgreesWithTheLineByLineScan)
{
    compare_modes(false, GetParam());
}

TEST_P(LookupDifferentialSlice, ProModeAgreesWithTheLineByLineScan)
{
    compare_modes(true, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupDifferentialSlice, testing::Range(0, slices_per_mode));
