#include "keldrano/keldrano.hpp"

#include "keldrano/command_line.hpp"
#include "keldrano/line_edit.hpp"
#include "keldrano/messages.hpp"
#include "lib/run_frame.hpp"

#include <optional>

namespace keldrano {

namespace {

using listtools::TextReader;
using listtools::TextWriter;

// One use of the list output protocol. The input is closed before keldrano.lst is replaced,
// since it may be keldrano.lst itself.
template <class Reader, class Pass>
void replace_by_pass(std::optional<Reader> in, Pass&& pass)
{
    if (!in)
        throw result_list_not_found();
    {
        listtools::ListOutput out(stem);
        pass(*in, out.writer());
        out.close();
    }
    in.reset();
    listtools::replace_result_list(stem);
}

int edit_list(std::span<const std::string> args, listtools::Console& console)
{
    CommandLine command = read_command_line(args);
    Options o = command.options;
    replace_by_pass(std::optional<TextReader>(std::move(command.list)),
                    [&](TextReader& in, TextWriter& out) { line_edit_pass(in, out, o); });
    console.out(final_message);
    return 0;
}

} // namespace

int run(std::span<const std::string> args, listtools::Console& console)
{
    return listtools::run_frame(console, frame, [&] { return edit_list(args, console); });
}

} // namespace keldrano
