#include "keldrano/command_line.hpp"

#include "keldrano/messages.hpp"
#include "lib/byte_scan.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace keldrano {

namespace {

using listtools::TextReader;

// Arguments after the twentieth are never looked at.
constexpr std::size_t last_examined = 20;

// Sets what the argument selects; false when it is no option.
[[nodiscard]] bool match_option(std::string_view arg, Options& o)
{
    struct Flag {
        std::string_view word;
        bool Options::*flag;
    };
    static constexpr Flag flags[] = {
        {"/nopath", &Options::nopath},           {"/nodrive", &Options::nodrive},
        {"/nofiles", &Options::nofiles},         {"/nodouble", &Options::nodouble},
        {"/reverse", &Options::reverse},         {"/split", &Options::split},
        {"/ANSItoASCII", &Options::ANSItoASCII}, {"/ASCIItoANSI", &Options::ASCIItoANSI},
    };
    struct Quotes {
        std::string_view word;
        Mark mark;
    };
    static constexpr Quotes quotes[] = {
        {"/m1", Mark::at_start}, {"/m2", Mark::at_end}, {"/m", Mark::both}};

    using listtools::fold_equal;
    for (const Flag& f : flags) {
        if (fold_equal(arg, f.word)) {
            o.*f.flag = true;
            return true;
        }
    }
    if (fold_equal(arg, "/nodoubleC")) {
        o.nodoubleC = o.nodouble = true;
        return true;
    }
    for (const Quotes& q : quotes) {
        if (fold_equal(arg, q.word)) {
            o.mark = q.mark;
            return true;
        }
    }
    return false;
}

} // namespace

CommandLine read_command_line(std::span<const std::string> args)
{
    Options o;
    // The last argument that opens is the list, read through the handle its test opened: a
    // pipe or a FIFO opened anew would have lost its data.
    std::optional<TextReader> in;
    for (std::size_t i = 0; i < std::min(args.size(), last_examined); ++i) {
        bool arg_ok = match_option(args[i], o);
        // Every argument is tried as a file too, an option word included.
        if (std::optional<TextReader> opened = TextReader::open(args[i])) {
            in = std::move(opened);
            arg_ok = true;
        }
        if (!arg_ok)
            throw invalid_parameter(args[i]);
    }
    if (args.size() < 2)
        throw usage();
    if (!in)
        throw no_list_file();
    if (o.nopath && o.nofiles)
        throw nopath_with_nofiles();
    if (o.ANSItoASCII && o.ASCIItoANSI)
        throw both_code_pages();
    if (o.mark != Mark::none && o.split)
        throw quotes_with_split();
    return {o, std::move(*in)};
}

} // namespace keldrano
