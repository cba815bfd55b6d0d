// The indexed lookup against the plain line-by-line scan: over many generated listings and
// lists, in both modes, every byte of the result list, standard output and standard error
// must agree.
#include "morival/indexed_lookup.hpp"
#include "oracle/captured_run.hpp"
#include "oracle/listing_generator.hpp"
#include "oracle/literal_scan.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

int cases_per_mode()
{
    const char* n = std::getenv("DIFFERENTIAL_CASES");
    return n ? std::atoi(n) : 10000;
}

void compare_modes(bool pro)
{
    testing_support::TempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::mt19937_64 random(pro ? 2 : 1);
    int n = cases_per_mode();
    for (int k = 0; k < n; ++k) {
        oracle::GeneratedCase c = oracle::generate_case(random, pro);
        dir.write("list.txt", c.list);
        dir.write("dir.txt", c.listing);
        std::vector<std::string> args = {"list.txt", "dir.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        oracle::Outcome literal = oracle::captured_run(args, morival::literal_scan);
        oracle::Outcome indexed = oracle::captured_run(args, morival::indexed_lookup);
        if (!(literal == indexed)) {
            dir.write("failing-list.txt", c.list);
            dir.write("failing-dir.txt", c.listing);
            std::filesystem::copy(dir.path() / "failing-list.txt", before / "differential-list.txt",
                                  std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy(dir.path() / "failing-dir.txt", before / "differential-dir.txt",
                                  std::filesystem::copy_options::overwrite_existing);
        }
        ASSERT_EQ(literal.code, indexed.code) << "case " << k;
        ASSERT_EQ(literal.lst, indexed.lst) << "case " << k;
        ASSERT_EQ(literal.out, indexed.out) << "case " << k;
        ASSERT_EQ(literal.err, indexed.err) << "case " << k;
    }
    std::filesystem::current_path(before);
}

} // namespace

TEST(LookupDifferential, SortedModeAgreesWithTheLineByLineScan)
{
    compare_modes(false);
}

TEST(LookupDifferential, ProModeAgreesWithTheLineByLineScan)
{
    compare_modes(true);
}
