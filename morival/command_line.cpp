/*
 * Turns the arguments into Options in one pass that sets flags and rejects unknown words, then
 * echoes the arguments if asked and checks the set as a whole. The first check that fails throws,
 * so the order of the steps decides which failure the user sees.
 */
#include "morival/command_line.hpp"

#include "lib/byte_scan.hpp"
#include "morival/messages.hpp"

namespace morival {

namespace {

// Positions 1 to 10 are examined; an 11th argument and those after it are ignored.
constexpr std::size_t last_examined = 10;

} // namespace

Options read_command_line(std::span<const std::string> args, listtools::Console& console)
{
    using listtools::fold_equal;
    Options o;
    // With 12 arguments, 10 are examined; with 3, all of them are.
    std::size_t examined = std::min(args.size(), last_examined);
    for (std::size_t i = 1; i <= examined; ++i) {
        const std::string& arg = args[i - 1];
        bool arg_ok = false;
        auto match = [&](std::string_view word, bool& flag) {
            if (fold_equal(arg, word)) {
                flag = true;
                arg_ok = true;
            }
        };
        match("/beside", o.beside);
        match("/namebeside", o.namebeside);
        match("/pro", o.pro);
        match("/noANSItoASCII", o.noANSItoASCII);
        match("/v", o.verbose);
        // The two file names may be option words too; only later positions are rejected.
        if (!arg_ok && i >= 3)
            throw invalid_parameter(arg);
    }
    // Comes after the whole pass, so /v in a late position still echoes the earlier arguments, and
    // before the checks below, so their failures follow the echo.
    if (o.verbose) {
        for (std::size_t i = 1; i <= examined; ++i) {
            const std::string& arg = args[i - 1];
            console.out(listtools::right_aligned(static_cast<long long>(i), 2) +
                        ". Parameter (length:" +
                        listtools::right_aligned(static_cast<long long>(arg.size()), 3) +
                        "):  " + arg + "\n");
        }
    }
    if (o.beside && o.namebeside)
        throw beside_with_namebeside();
    if (args.size() < 2)
        throw not_enough_parameters();
    return o;
}

} // namespace morival
