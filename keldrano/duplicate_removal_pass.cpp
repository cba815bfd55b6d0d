/*
 * Puts the result list through remove_repeated_lines. Both entry points share remove_duplicates,
 * where the presence of a WrittenList decides who looks for a Ctrl-Z: only a list not known to
 * come from this run is still cut by the reader.
 */
#include "keldrano/duplicate_removal_pass.hpp"

#include "keldrano/duplicate_removal.hpp"
#include "keldrano/pass_output.hpp"

namespace keldrano {

namespace {

using listtools::TextReader;
using listtools::TextWriter;

WrittenList remove_duplicates(const std::optional<WrittenList>& written,
                              const std::optional<std::uint64_t>& lines)
{
    return pass_over_result_list<TextReader>(written, [&](TextReader& in, TextWriter& out) {
        // A list a pass of this run wrote holds no Ctrl-Z (see pass_output.hpp).
        const auto cut = written ? listtools::TextReader::CtrlZ::cut_by_caller
                                 : listtools::TextReader::CtrlZ::cut_by_reader;
        remove_repeated_lines(in, out, folded_hash, lines, default_least_batch, cut);
    });
}

} // namespace

void duplicate_removal_pass()
{
    // Without a count, remove_repeated_lines first goes through the whole input to count its line
    // feeds.
    remove_duplicates(std::nullopt, std::nullopt);
}

WrittenList duplicate_removal_pass_after(const WrittenList& written, std::uint64_t lines)
{
    return remove_duplicates(written, lines);
}

} // namespace keldrano
