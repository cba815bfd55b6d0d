// TextReader against a plain model of the text-mode reading rules: every CR is dropped and not
// counted, the data ends at the first Ctrl-Z, a read takes up to and including the next line
// feed but at most `limit` characters, and only a read that runs into the end of the data sets
// the end-of-file state. Lines taken whole in CR LF are the model's reads one by one. Input: a
// byte choosing the limit and when to rewind, a byte that may pad the file so that the reader's
// block boundary falls into the data, a byte choosing how many lines a take may hold, then the
// file itself.
#include "lib/text_reader.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/reading_model.hpp"

#include <array>
#include <string>

namespace {

using fuzzing::require;
using listtools::TextReader;
using testing_support::ModelReader;

// The reader takes the file in blocks of this size; should that change, padded inputs merely
// put the boundary elsewhere.
constexpr std::size_t reader_block = 256 * 1024;

constexpr std::array<std::size_t, 8> limits = {
    1, 2, 3, 5, 16, 100, listtools::read_limit, listtools::whole_lines,
};

std::string file_path;

// Lines of 98 characters and CR LF, cut to `size` bytes.
std::string padding(std::size_t size)
{
    std::string line(98, 'p');
    line += "\r\n";
    std::string pad;
    while (pad.size() < size)
        pad += line;
    pad.resize(size);
    return pad;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    file_path = fuzzing::scratch_file("fuzz-text-reader");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    unsigned char how = in.byte();
    unsigned char pad = in.byte();
    unsigned char take = in.byte();
    std::size_t limit = limits[how % limits.size()];
    // Taken lines are never long enough to arrive in pieces, under the read limit or none; 0 to
    // 3: no takes, 4 to 7: takes of at most 1 to 3 lines or of all there are.
    const bool takes = limit >= listtools::read_limit && (take & 4);
    const std::size_t most = take % 4 == 0 ? listtools::whole_lines : take % 4;
    unsigned rewind_after = how / limits.size();
    std::string bytes;
    // A padded file costs a thousand times more than most inputs, so one in four is padded;
    // short limits would make it take hundreds of thousands of reads.
    if ((pad & 0xC0) == 0xC0 && limit >= 100)
        bytes = padding(reader_block - (pad & 0x7F));
    bytes.append(in.rest());
    fuzzing::write_file(file_path, bytes);

    std::optional<TextReader> reader = TextReader::open(file_path);
    require(reader.has_value(), "the input file opens");
    std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    ModelReader model(bytes);
    std::string line = "held", expected = "held";
    unsigned reads = 0;
    bool rewound = false;
    while (!model.eof()) {
        require(!reader->eof(), "the end-of-file state is set only when the model's is");
        if (takes) {
            listtools::CrLfLines taken = reader->take_crlf_lines(most);
            require(taken.ends.size() <= most, "a take holds no more lines than asked for");
            std::size_t from = 0;
            for (std::uint32_t end : taken.ends) {
                std::string_view one = taken.bytes.substr(from, end - from);
                require(one.size() >= 2 && one.substr(one.size() - 2) == "\r\n",
                        "a taken line ends in CR LF");
                require(model.read_line(expected, limit) &&
                            expected == std::string(one.substr(0, one.size() - 2)) + "\n",
                        "a taken line is the model's next read");
                from = end;
            }
            require(from == taken.bytes.size(), "the taken bytes are the taken lines");
            if (!taken.ends.empty())
                line = expected;
        }
        bool delivered = reader->read_line(line, limit);
        require(delivered == model.read_line(expected, limit),
                "a read delivers exactly when the model's does");
        require(line == expected, "a read delivers the model's line, or keeps the line held");
        require(reader->eof() == model.eof(), "a read leaves the model's end-of-file state");
        if (++reads == rewind_after && !rewound) {
            reader->rewind();
            model.rewind();
            rewound = true;
            require(!reader->eof(), "a rewind clears the end-of-file state");
        }
    }
    require(!reader->read_line(line, limit) && line == expected && reader->eof(),
            "a read after the end delivers nothing and keeps the line held");

    listtools::RawText raw = reader->raw_text();
    require(raw.bytes() == text, "the raw text is the file up to its first Ctrl-Z");
    require(reader->eof(), "the raw text leaves the end-of-file state set");
    return 0;
}
