/*
 * Builds, for each of three command line tools, a table row of its messages and one run that
 * succeeds, with input files, output and result list worked out from a wanted size. A caller picks
 * a row, calls its job function with a byte count and may hand the Job to failed(), which turns
 * the same run into one that must fail. The job functions read their own row for the title and the
 * final message, so the table has to be built before they run.
 */
#include "faults/tool_jobs.hpp"

#include <cstdio>
#include <cstdlib>

namespace faults {

namespace {

using testing_support::crlf;

// Six digits give the lines one length, on which the size sums of the job functions rest; from
// 1000000 on a line is a byte longer.
std::string number(int k)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", k);
    return digits;
}

// Lines 000000 on, each with its line feed.
std::string numbered_lines(int lines)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 7);
    for (int k = 0; k < lines; ++k)
        text += number(k) + "\n";
    return text;
}

// Every line of the list is C:\F.TXT, which the listing names with a long name of 200.
Job morival_job(std::size_t bytes)
{
    // A result line is the name of 200 and CR LF, 202 bytes. Rounding down and adding one keeps
    // the result above the size asked for: 1000 bytes give 4 + 1 lines, 1010 bytes, and 1012 with
    // the empty line at the end.
    const int lines = static_cast<int>(bytes / 202) + 1;
    const std::string long_name = "Long name " + std::string(190, 'x');
    const std::string listing =
        crlf({" Directory of C:\\", "",
              "F        TXT" + std::string(13, ' ') + "1  01.05.03  12:01 " + long_name});
    std::string list, result;
    for (int k = 0; k < lines; ++k) {
        list += "C:\\F.TXT\n";
        result += long_name + "\r\n";
    }
    result += "\r\n";
    // The tool's count is one above the lines of list.txt, just as its result has one line more: 5
    // lines are reported as 6.
    const std::string reads = std::to_string(lines + 1);
    const std::string counted = " Lines of " + reads + " lines complete: ";
    const std::vector<std::string> args = {"list.txt", "dir.txt"};
    return {.run = {.name = "morival",
                    .args = args,
                    .files = {{"list.txt", list}, {"dir.txt", listing}, {"morival.lst", previous}},
                    .out = morival().start(args) + morival().final_message,
                    .err = counted + reads,
                    .results = {{"morival.lst", result}, {"morival.tmp", std::nullopt}}},
            .out_failed = morival().start(args),
            .lines_counted = counted,
            .lines_done = counted + reads,
            .result = result};
}

// Every line quoted.
Job keldrano_job(std::size_t bytes)
{
    // Six digits, two quotes and CR LF make 10 bytes a line; the empty line at the end gets no
    // quotes.
    const int lines = static_cast<int>(bytes / 10) + 1;
    std::string result;
    for (int k = 0; k < lines; ++k)
        result += "\"" + number(k) + "\"\r\n";
    result += "\r\n";
    const std::vector<std::string> args = {"list.txt", "/m"};
    return {.run = {.name = "keldrano",
                    .args = args,
                    .files = {{"list.txt", numbered_lines(lines)}, {"keldrano.lst", previous}},
                    .out = keldrano().start(args) + keldrano().final_message,
                    .results = {{"keldrano.lst", result}, {"keldrano.tmp", std::nullopt}}},
            .out_failed = keldrano().start(args),
            .result = result};
}

// Method 1: a command for every line.
Job vestruma_job(std::size_t bytes)
{
    // Five bytes of "copy ", six digits and CR LF make 13. A size of 100 gives 8 lines, 104 bytes,
    // with no empty line after them.
    const int lines = static_cast<int>(bytes / 13) + 1;
    std::string result;
    for (int k = 0; k < lines; ++k)
        result += "copy " + number(k) + "\r\n";
    const std::vector<std::string> args = {"copy ", "list.txt"};
    return {.run = {.name = "vestruma",
                    .args = args,
                    .files = {{"list.txt", numbered_lines(lines)}, {"vestruma.lst", previous}},
                    .out = vestruma().start(args) + vestruma().final_message,
                    .results = {{"vestruma.lst", result}, {"vestruma.tmp", std::nullopt}}},
            .out_failed = vestruma().start(args),
            .result = result};
}

// Values go by position, so they must keep the order of Tool's fields, and the rows the order that
// the accessors below index.
const Tool tools[] = {
    {"morival", "MORIVAL", "Morival v1.0 - long file names for lists of short names\n\n", false,
     "\n Create new list as file morival.lst", "\n ERROR: Cannot open output file.\n",
     "\n ERROR: Cannot write output file.\n", " ERROR: Cannot rename temp file \"morival.tmp\"!\n",
     5, " ", morival_job},
    {"keldrano", "KELDRANO", "Keldrano v1.0 - list file editor\n\n", false,
     "  Create new list as file keldrano.lst", "\n  ERROR: Cannot open output file. \n",
     "\n  ERROR: Cannot write output file. \n",
     "  ERROR: Cannot rename temp file \"keldrano.tmp\"!\n", 4, "  ", keldrano_job},
    {"vestruma", "VESTRUMA",
     "Vestruma v1.0 - Text File Combination Tool (text and files, line by line)\n\n", true,
     "\n  Create new list as file vestruma.lst", "\n  ERROR: Cannot open output file.\n",
     "\n  ERROR: Cannot write output file.\n",
     "  ERROR: Cannot rename temp file \"vestruma.tmp\"!\n", 4, "  ", vestruma_job},
};

} // namespace

const Tool& morival()
{
    return tools[0];
}

const Tool& keldrano()
{
    return tools[1];
}

const Tool& vestruma()
{
    return tools[2];
}

const std::vector<const Tool*>& all_tools()
{
    static const std::vector<const Tool*> all = {&tools[0], &tools[1], &tools[2]};
    return all;
}

// Numbers and lengths right-aligned, as "%2d" and "%3d" print them.
std::string Tool::start(const std::vector<std::string>& args) const
{
    if (!echoes_parameters)
        return title;
    // The width is tested before the subtraction, which would wrap around for a number wider than
    // its column.
    auto aligned = [](std::size_t n, std::size_t width) {
        std::string digits = std::to_string(n);
        return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
    };
    std::string text = title;
    // At most ten parameters are echoed. A first parameter "copy " gives "   1. Parameter (length:
    // 5):  copy ".
    for (std::size_t i = 0; i < args.size() && i < 10; ++i)
        text += "  " + aligned(i + 1, 2) + ". Parameter (length:" + aligned(args[i].size(), 3) +
                "):  " + args[i] + "\n";
    return text;
}

ProgramCase failed(const Job& job, const std::string& name, int code, std::string err)
{
    ProgramCase c = job.run;
    c.name = job.run.name + ": " + name;
    c.exit_code = code;
    c.out = job.out_failed;
    c.err = std::move(err);
    // The loop below reads job.run and not this copy, so clearing loses nothing it needs.
    c.results.clear();
    // The result list as it was before, the temporary list gone.
    for (const auto& [file, bytes] : job.run.results)
        c.results[file] = bytes ? std::optional<std::string>(previous) : std::nullopt;
    return c;
}

bool under_launcher()
{
    const char* launcher = std::getenv("TOOL_LAUNCHER");
    // A variable that is set but empty counts as no launcher.
    return launcher && *launcher;
}

std::string why_memory_is_not_measured()
{
#if defined(__SANITIZE_ADDRESS__)
    return "a sanitized build keeps shadow memory and freed blocks, which swell every peak";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "a sanitized build keeps shadow memory and freed blocks, which swell every peak";
#endif
#endif
    // In a sanitized build a return above has already answered, whatever the launcher.
    return under_launcher() ? "under a launcher the peak would be the launcher's" : "";
}

} // namespace faults
