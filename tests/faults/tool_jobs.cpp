#include "faults/tool_jobs.hpp"

#include <cstdio>
#include <cstdlib>

namespace faults {

namespace {

using testing_support::crlf;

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
    const int lines = static_cast<int>(bytes / 202) + 1;
    const std::string title = "Morival v1.0 - long file names for lists of short names\n\n";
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
    const std::string reads = std::to_string(lines + 1);
    const std::string counted = " Lines of " + reads + " lines complete: ";
    return {.run = {.name = "morival",
                    .args = {"list.txt", "dir.txt"},
                    .files = {{"list.txt", list}, {"dir.txt", listing}, {"morival.lst", previous}},
                    .out = title + "\n Create new list as file morival.lst",
                    .err = counted + reads,
                    .results = {{"morival.lst", result}, {"morival.tmp", std::nullopt}}},
            .out_failed = title,
            .lines_counted = counted,
            .lines_done = counted + reads,
            .result = result};
}

// Every line quoted.
Job keldrano_job(std::size_t bytes)
{
    const int lines = static_cast<int>(bytes / 10) + 1;
    const std::string title = "Keldrano v1.0 - list file editor\n\n";
    std::string result;
    for (int k = 0; k < lines; ++k)
        result += "\"" + number(k) + "\"\r\n";
    result += "\r\n";
    return {.run = {.name = "keldrano",
                    .args = {"list.txt", "/m"},
                    .files = {{"list.txt", numbered_lines(lines)}, {"keldrano.lst", previous}},
                    .out = title + "  Create new list as file keldrano.lst",
                    .results = {{"keldrano.lst", result}, {"keldrano.tmp", std::nullopt}}},
            .out_failed = title,
            .result = result};
}

// Method 1: a command for every line.
Job vestruma_job(std::size_t bytes)
{
    const int lines = static_cast<int>(bytes / 13) + 1;
    const std::string title =
        "Vestruma v1.0 - Text File Combination Tool (text and files, line by line)\n\n"
        "   1. Parameter (length:  5):  copy \n"
        "   2. Parameter (length:  8):  list.txt\n";
    std::string result;
    for (int k = 0; k < lines; ++k)
        result += "copy " + number(k) + "\r\n";
    return {.run = {.name = "vestruma",
                    .args = {"copy ", "list.txt"},
                    .files = {{"list.txt", numbered_lines(lines)}, {"vestruma.lst", previous}},
                    .out = title + "\n  Create new list as file vestruma.lst",
                    .results = {{"vestruma.lst", result}, {"vestruma.tmp", std::nullopt}}},
            .out_failed = title,
            .result = result};
}

const Tool tools[] = {
    {"morival", "MORIVAL", "\n ERROR: Cannot open output file.\n",
     "\n ERROR: Cannot write output file.\n", " ERROR: Cannot rename temp file \"morival.tmp\"!\n",
     5, " ", morival_job},
    {"keldrano", "KELDRANO", "\n  ERROR: Cannot open output file. \n",
     "\n  ERROR: Cannot write output file. \n",
     "  ERROR: Cannot rename temp file \"keldrano.tmp\"!\n", 4, "  ", keldrano_job},
    {"vestruma", "VESTRUMA", "\n  ERROR: Cannot open output file.\n",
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

ProgramCase failed(const Job& job, const std::string& name, int code, std::string err)
{
    ProgramCase c = job.run;
    c.name = job.run.name + ": " + name;
    c.exit_code = code;
    c.out = job.out_failed;
    c.err = std::move(err);
    c.results.clear();
    // The result list as it was before, the temporary list gone.
    for (const auto& [file, bytes] : job.run.results)
        c.results[file] = bytes ? std::optional<std::string>(previous) : std::nullopt;
    return c;
}

bool under_launcher()
{
    const char* launcher = std::getenv("TOOL_LAUNCHER");
    return launcher && *launcher;
}

} // namespace faults
