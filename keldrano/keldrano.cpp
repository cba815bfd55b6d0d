#include "keldrano/keldrano.hpp"

#include "keldrano/command_line.hpp"
#include "keldrano/duplicate_removal.hpp"
#include "keldrano/line_edit.hpp"
#include "keldrano/messages.hpp"
#include "keldrano/reverse_pass.hpp"
#include "lib/run_frame.hpp"

#include <optional>

namespace keldrano {

namespace {

using listtools::BackwardTextReader;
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
    if (o.nodoubleC) {
        // Its mapped input that fails to read ends the run from a signal (see RawText).
        console.flush();
        duplicate_removal_pass();
    }
    if (o.reverse)
        reverse_pass();
    console.out(final_message);
    return 0;
}

} // namespace

void duplicate_removal_pass()
{
    replace_by_pass(TextReader::open(std::string(result_list)),
                    [](TextReader& in, TextWriter& out) { remove_repeated_lines(in, out); });
}

void reverse_pass()
{
    replace_by_pass(BackwardTextReader::open(std::string(result_list)), write_reversed);
}

int run(std::span<const std::string> args, listtools::Console& console)
{
    return listtools::run_frame(console, frame, [&] { return edit_list(args, console); });
}

} // namespace keldrano
