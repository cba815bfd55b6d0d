#include "keldrano/duplicate_removal_pass.hpp"

#include "keldrano/duplicate_removal.hpp"
#include "keldrano/pass_output.hpp"

namespace keldrano {

namespace {

using listtools::TextReader;
using listtools::TextWriter;

FileId remove_duplicates(const std::optional<FileId>& written)
{
    return replace_by_pass(open_result_list<TextReader>(written),
                           [](TextReader& in, TextWriter& out) { remove_repeated_lines(in, out); });
}

} // namespace

void duplicate_removal_pass()
{
    remove_duplicates(std::nullopt);
}

FileId duplicate_removal_pass_after(FileId written)
{
    return remove_duplicates(written);
}

} // namespace keldrano
