/*
 * Turns the parameters into what a run works with: repaired copies for the echo and the texts, and
 * the outcome of the file test, from which select_method picks the method. The file test opens
 * each parameter as it arrived, not its repaired copy.
 */
#include "vestruma/command_line.hpp"

#include "lib/text_reader.hpp"
#include "vestruma/messages.hpp"

#include <algorithm>

namespace vestruma {

void argtest(std::string& repaired, std::string_view arg)
{
    std::size_t quote = arg.find('"');
    repaired.assign(arg.substr(0, quote));
    if (quote != std::string_view::npos)
        repaired += '\\';
}

CommandLine examine_parameters(std::span<const std::string> args, listtools::Console& console)
{
    CommandLine line;
    // The cap also keeps `i` inside the rows of `repaired`, whose last index is last_echoed.
    int echoed = static_cast<int>(std::min<std::size_t>(args.size(), last_echoed));
    for (int i = 1; i <= echoed; ++i) {
        const std::string& arg = args[i - 1];
        argtest(line.repaired[i], arg);
        console.out(parameter_echo(i, line.repaired[i]));
        if (i > 2)
            continue;
        std::optional<listtools::TextReader> opened = listtools::TextReader::open(arg);
        line.is_file[i] = opened.has_value();
        // What has been read from a pipe cannot be read again by opening it anew, so its reader is
        // kept for the run.
        if (opened && opened->is_stream())
            line.streamed[i] = std::move(opened);
    }
    return line;
}

std::optional<Method> select_method(std::size_t count, bool file1, bool file2)
{
    if (count == 2) {
        if (file1 && file2)
            return Method::file_file;
        if (file2)
            return Method::text_file;
        if (file1)
            return Method::file_text;
    } else if (count == 3) {
        if (file1 && file2)
            return Method::file_text_file;
        if (file2)
            return Method::text_file_text;
    }
    return std::nullopt;
}

} // namespace vestruma
