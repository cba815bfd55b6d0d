/*
 * Runs the passes in a fixed order: line edit, then duplicate removal and reverse if asked for.
 * Each later pass is handed the WrittenList of the one before it, and all of it runs inside
 * run_frame.
 */
#include "keldrano/keldrano.hpp"

#include "keldrano/command_line.hpp"
#include "keldrano/line_edit_pass.hpp"
#include "keldrano/messages.hpp"
#include "keldrano/pass_output.hpp"
#include "lib/run_frame.hpp"

namespace keldrano {

namespace {

using listtools::TextReader;
using listtools::TextWriter;

int edit_list(std::span<const std::string> args, listtools::Console& console)
{
    CommandLine command = read_command_line(args);
    Options options = command.options;
    std::uint64_t lines = 0;
    WrittenList written = replace_by_pass(std::optional<TextReader>(std::move(command.list)),
                                          [&](TextReader& in, TextWriter& out) {
                                              line_edit_pass(in, out, options);
                                              // Read once the pass has written its last line:
                                              // duplicate removal sizes its table by this count
                                              // and throws a ReadError when it meets more line
                                              // feeds.
                                              lines = out.lines_written();
                                          });
    if (options.nodoubleC) {
        // Its mapped input that fails to read ends the run from a signal (see RawText).
        console.flush();
        // Replaced so that the reverse pass is given the file now in place.
        written = duplicate_removal_pass_after(written, lines);
    }
    if (options.reverse)
        reverse_pass_after(written);
    console.out(final_message);
    return 0;
}

} // namespace

int run(std::span<const std::string> args, listtools::Console& console)
{
    return listtools::run_frame(console, frame, [&] { return edit_list(args, console); });
}

} // namespace keldrano
