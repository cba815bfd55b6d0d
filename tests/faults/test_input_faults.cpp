#include "faults/tool_jobs.hpp"

#include <gtest/gtest.h>

using namespace faults;

namespace {

constexpr std::size_t large = 3 << 20;
constexpr std::size_t small = 100;

void expect(const Tool& tool, const ProgramCase& c)
{
    testing_support::expect_program_case(tool.program(), c);
}

// The job with the fault shim preloaded, making `file` fail as `settings` say (fault_shim.cpp).
ProgramCase with_shim(ProgramCase c, const std::string& file,
                      std::map<std::string, std::string> settings)
{
    c.environment = std::move(settings);
    c.environment["LD_PRELOAD"] = testing_support::program_from_environment("FAULT_SHIM");
    c.environment["FAULT_FILE"] = file;
    return c;
}

// The job failing to read `file`: the read failure, code 6.
ProgramCase read_fails(const Tool& tool, const Job& job, const std::string& name,
                       const std::string& file, std::map<std::string, std::string> settings,
                       const std::string& err_before = {})
{
    return with_shim(failed(job, name, 6, err_before + tool.read_failure(file)), file,
                     std::move(settings));
}

const std::string skip_reason = "the fault shim is preloaded only into a native program";

} // namespace

TEST(InputFaults, AnInputThatIsADirectoryIsNotFound)
{
    Job m = morival().job(small);
    for (std::string input : {"list.txt", "dir.txt"}) {
        ProgramCase c =
            failed(m, input + " is a directory", 3, " ERROR: File \"" + input + "\" not found! \n");
        c.files.erase(input);
        c.directories = {input};
        expect(morival(), c);
    }
    // keldrano tries every argument as a file; one that is not a file is an invalid parameter.
    Job k = keldrano().job(small);
    ProgramCase k_dir =
        failed(k, "list.txt is a directory", 1, "  ERROR: Invalid parameter - list.txt\n");
    k_dir.files.erase("list.txt");
    k_dir.directories = {"list.txt"};
    expect(keldrano(), k_dir);
    // vestruma takes a directory as text: no file is left for the method.
    Job v = vestruma().job(small);
    ProgramCase v_dir = failed(v, "list.txt is a directory", 3, "\n  ERROR: File not found! \n");
    v_dir.files.erase("list.txt");
    v_dir.directories = {"list.txt"};
    expect(vestruma(), v_dir);
}

TEST(InputFaults, AReadErrorMidFileEndsTheRunWithCode6)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    const std::map<std::string, std::string> after_1_mib = {{"FAULT_BAD_FROM", "1048576"}};
    // The list is counted before any line is handled, so the error comes before the count.
    Job m = morival().job(large);
    expect(morival(), read_fails(morival(), m, "list.txt fails to read", "list.txt",
                                 {{"FAULT_BAD_FROM", "65536"}}));
    Job k = keldrano().job(large);
    expect(keldrano(), read_fails(keldrano(), k, "list.txt fails to read in the line edit pass",
                                  "list.txt", after_1_mib));
    Job v = vestruma().job(large);
    expect(vestruma(),
           read_fails(vestruma(), v, "list.txt fails to read", "list.txt", after_1_mib));
}

TEST(InputFaults, AReadErrorInALaterPassKeepsTheResultOfThePassBefore)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    Job job = keldrano().job(large);
    struct Row {
        std::string name;
        std::string option;
        std::map<std::string, std::string> settings;
        // What keldrano.lst holds afterwards: the result of the pass before, or nothing where
        // the fault cut it short.
        std::string result;
    };
    // The duplicate removal maps its input, and reads it in where that cannot be done.
    const Row rows[] = {
        {"duplicate removal, read in",
         "/nodoubleC",
         {{"FAULT_MAP", "fail"}, {"FAULT_BAD_FROM", "1048576"}},
         job.result},
        {"duplicate removal, cut short right after it is mapped",
         "/nodoubleC",
         {{"FAULT_MAP", "cut"}},
         ""},
        {"duplicate removal, cut short once part of the result is written",
         "/nodoubleC",
         {{"FAULT_MAP", "cut-at-write"}},
         ""},
        // The reverse pass reads forward once to find the end of the data, then backwards.
        {"reverse pass, finding the end",
         "/reverse",
         {{"FAULT_BAD_FROM", "1048576"}, {"FAULT_BAD_CALL", "read"}},
         job.result},
        {"reverse pass, at the first line after most are written",
         "/reverse",
         {{"FAULT_BAD_FROM", "0"}, {"FAULT_BAD_TO", "4096"}, {"FAULT_BAD_CALL", "pread"}},
         job.result},
    };
    for (const Row& row : rows) {
        ProgramCase c = read_fails(keldrano(), job, row.name, keldrano().lst(), row.settings);
        c.args.push_back(row.option);
        c.results[keldrano().lst()] = row.result;
        expect(keldrano(), c);
    }
}
TEST(InputFaults, AMappedListingThatFailsToReadIsSaidToFail)
{
    if (under_launcher())
        GTEST_SKIP() << skip_reason;
    Job job = morival().job(large);
    // Cut short while mapped, the listing's bytes are gone: before the first line (while it is
    // indexed), and once part of the result is written.
    expect(morival(), read_fails(morival(), job, "listing cut short right after it is mapped",
                                 "dir.txt", {{"FAULT_MAP", "cut"}}));
    expect(morival(),
           read_fails(morival(), job, "listing cut short once part of the result is written",
                      "dir.txt", {{"FAULT_MAP", "cut-at-write"}}, job.lines_counted));
    // A listing that cannot be mapped is read in, with the read errors of any input.
    ProgramCase read_in = with_shim(job.run, "dir.txt", {{"FAULT_MAP", "fail"}});
    read_in.name = "listing that cannot be mapped";
    expect(morival(), read_in);
    expect(morival(), read_fails(morival(), job, "listing read in fails mid-file", "dir.txt",
                                 {{"FAULT_MAP", "fail"}, {"FAULT_BAD_FROM", "100"}}));
}
