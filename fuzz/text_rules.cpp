// The line-cutting rule the reader and the listing index share, against plain byte-by-byte
// models: cut_line and append_without_crs. Input: a byte
// choosing the limit, two bytes choosing where the range begins and ends, then the raw bytes.
// The range is copied to a buffer of its own size, so that any read past its end is reported.
#include "lib/text_rules.hpp"
#include "fuzz/fuzz_support.hpp"
#include "lib/text_reader.hpp"

#include <memory>
#include <string>

namespace {

using fuzzing::require;

listtools::Cut model_cut(std::string_view raw, std::size_t begin, std::size_t limit)
{
    std::size_t pos = begin, chars = 0;
    while (pos < raw.size() && chars < limit) {
        char c = raw[pos++];
        if (c == '\r')
            continue;
        ++chars;
        if (c == '\n')
            return {pos, chars, true};
    }
    return {pos, chars, chars == limit};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    unsigned char l = in.byte();
    std::size_t limit = l == 0xFF ? listtools::whole_lines : l;
    unsigned char b = in.byte(), e = in.byte();
    std::string_view all = in.rest();
    std::size_t begin = b % (all.size() + 1);
    std::size_t end = all.size() - e % (all.size() - begin + 1);

    auto copy = std::make_unique<char[]>(end);
    all.copy(copy.get(), end);
    std::string_view raw(copy.get(), end);

    listtools::Cut cut = listtools::cut_line(copy.get(), begin, end, limit);
    listtools::Cut want = model_cut(raw, begin, limit);
    require(cut.end == want.end, "cut_line ends where the model does");
    require(cut.chars == want.chars, "cut_line delivers as many characters as the model");
    require(cut.complete == want.complete, "cut_line is complete when the model is");

    std::string taken = "x";
    listtools::append_without_crs(taken, copy.get(), begin, cut.end);
    require(taken.size() == 1 + cut.chars, "a cut delivers its characters and no CR");
    std::string plain = "x";
    for (char c : raw.substr(begin, cut.end - begin))
        if (c != '\r')
            plain += c;
    require(taken == plain, "append_without_crs drops the CRs and nothing else");
    return 0;
}
