// morival's indexed lookup against the plain line-by-line scan, both through a whole run in a
// directory of their own: any difference in exit code, standard output, standard error or
// morival.lst aborts. Input: a byte of options (/beside, /namebeside, /pro, /noANSItoASCII, /V,
// and whether to stretch), a byte for the stretch, then the list up to the first NUL byte and
// the listing after it. When stretching, each of the first few SOH bytes becomes a run of
// 7936 to 8191 characters, so that lines meet the read limit of 7999 from any side.
#include "fuzz/fuzz_support.hpp"
#include "morival/indexed_lookup.hpp"
#include "oracle/captured_run.hpp"
#include "oracle/literal_scan.hpp"
#include "support/working_directory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using fuzzing::require;

// The directory the runs take place in, one per fuzzing process.
fs::path work_dir;

void write_file(const std::string& name, std::string_view bytes)
{
    std::ofstream file(work_dir / name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(file), "an input file can be written");
}

oracle::Outcome run(const std::vector<std::string>& args, const morival::LookupFactory& lookup)
{
    // morival writes its lists into the current directory; libFuzzer's own files stay where
    // they were meant to go.
    testing_support::ScopedWorkingDirectory in_dir(work_dir);
    return oracle::captured_run(args, lookup);
}

std::string stretched(std::string_view text, std::size_t run, int& runs_left)
{
    std::string s;
    for (char c : text) {
        if (c == '\x01' && runs_left > 0) {
            s.append(run, 'W');
            --runs_left;
        } else {
            s += c;
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern =
        (testing_support::memory_temp_directory() / "fuzz-lookup-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a work directory can be made");
    work_dir = pattern;
    std::atexit([] { fs::remove_all(work_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    unsigned char options = in.byte();
    std::size_t run_length = 7936 + in.byte();
    std::string_view list = in.part('\0');
    std::string_view listing = in.rest();
    int runs_left = (options & 0x20) ? 4 : 0;
    write_file("list.txt", stretched(list, run_length, runs_left));
    write_file("dir.txt", stretched(listing, run_length, runs_left));

    std::vector<std::string> args = {"list.txt", "dir.txt"};
    constexpr const char* words[] = {"/beside", "/namebeside", "/pro", "/noANSItoASCII", "/V"};
    for (int bit = 0; bit < 5; ++bit)
        if (options & (1 << bit))
            args.emplace_back(words[bit]);

    oracle::Outcome literal = run(args, morival::literal_scan);
    oracle::Outcome indexed = run(args, morival::indexed_lookup);
    require(literal.code == indexed.code, "the exit codes agree");
    require(literal.lst == indexed.lst, "the result lists agree");
    require(literal.out == indexed.out, "standard output agrees");
    require(literal.err == indexed.err, "standard error agrees");
    return 0;
}
