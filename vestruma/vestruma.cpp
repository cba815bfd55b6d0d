#include "vestruma/vestruma.hpp"

#include "lib/list_output.hpp"
#include "lib/run_frame.hpp"
#include "vestruma/command_line.hpp"
#include "vestruma/line_combination.hpp"
#include "vestruma/messages.hpp"

namespace vestruma {

namespace {

using listtools::TextReader;

// A file that opened at the test but no longer does counts as not found. A pipe or a FIFO is
// read through the handle the test opened: opened anew, it would have lost its data.
[[nodiscard]] TextReader open_input(const std::string& path, std::optional<TextReader>& streamed)
{
    std::optional<TextReader> in = streamed ? std::move(streamed) : TextReader::open(path);
    if (!in)
        throw file_not_found();
    return std::move(*in);
}

int combine(std::span<const std::string> args, listtools::Console& console)
{
    CommandLine line = examine_parameters(args, console);
    if (args.size() < 2)
        throw not_enough_parameters();

    // vestruma.tmp comes before the inputs. A run that ends before closing it removes it
    // again; only the too-many error closes it first and leaves it behind, empty.
    listtools::ListOutput out(stem);
    if (args.size() > 3) {
        out.close();
        throw too_many_parameters();
    }
    std::optional<Method> method = select_method(args.size(), line.is_file[1], line.is_file[2]);
    if (!method)
        throw file_not_found();

    // Opened anew after vestruma.tmp, so a parameter naming vestruma.tmp reads the fresh list.
    Inputs inputs;
    if (line.is_file[1])
        inputs.in1 = open_input(args[0], line.streamed[1]);
    if (line.is_file[2])
        inputs.in2 = open_input(args[1], line.streamed[2]);
    combine_lines(*method, inputs, Texts{line.repaired[1], line.repaired[2], line.repaired[3]},
                  out.writer());
    inputs = {};
    listtools::WrittenList written = out.close();

    listtools::replace_result_list(stem, written);
    console.out(final_message);
    return 0;
}

} // namespace

int run(std::span<const std::string> args, listtools::Console& console)
{
    return listtools::run_frame(console, frame, [&] { return combine(args, console); });
}

} // namespace vestruma
