// BackwardTextReader against the file's whole lines read forward: the same lines, last first,
// at any block size, the last line without a line feed when the data ends without one, and
// nothing for CRs behind the last line feed. Input: a byte choosing the block size, then the
// file.
#include "lib/backward_text_reader.hpp"
#include "fuzz/fuzz_support.hpp"
#include "lib/text_reader.hpp"
#include "support/reading_model.hpp"

#include <string>
#include <vector>

namespace {

std::string file_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    file_path = fuzzing::scratch_file("fuzz-backward-reader");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    fuzzing::Input in(data, size);
    std::size_t block = 1 + in.byte() % 64;
    fuzzing::write_file(file_path, in.rest());

    std::vector<std::string> lines;
    testing_support::for_each_read(in.rest(), listtools::whole_lines,
                                   [&](std::string_view read, bool) {
                                       if (!read.empty())
                                           lines.emplace_back(read);
                                   });

    std::optional<listtools::BackwardTextReader> reader =
        listtools::BackwardTextReader::open(file_path, block);
    require(reader.has_value(), "the input file opens");
    std::string line = "held";
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        require(reader->read_line(line), "a line is delivered while any is left");
        require(line == *it, "the lines come whole, last first");
    }
    require(!reader->read_line(line) && line == (lines.empty() ? "held" : lines.front()),
            "after the first line nothing more, and the line held stays");
    return 0;
}
