// The frame every run of the three tools shares: the title line with its credit text and the
// integrity check, the list output protocol, and the one place where a failure becomes its
// message on standard error and its exit code.
#pragma once

#include "lib/console.hpp"
#include "lib/text_stream.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace listtools {

// A failure that ends the run with its message on standard error and its exit code; some
// are followed by a text on standard output (a usage text).
struct Failure {
    int code;
    std::string message;
    std::string then_out = {};
};

// The temporary list could not be created.
struct OutputOpenError {
    std::string path;
};

// The temporary list could not be renamed to the result list.
struct RenameError {
    std::string path;
};

// The credit text is held only encoded, as 16-bit values; each value carries its character
// twice, once plain and once scrambled, both shifted by a step that grows with the position.
inline constexpr std::uint16_t credit_step = 0x03D1;
inline constexpr unsigned char credit_scramble = 0x5A;

template <std::size_t N>
struct EncodedCredit {
    std::array<std::uint16_t, N> table;
    std::uint32_t check;
};

constexpr std::uint32_t credit_checksum(std::span<const std::uint16_t> table)
{
    std::uint32_t sum = 0x2F1D;
    for (std::size_t k = 0; k < table.size(); ++k)
        sum = (sum * 31u) ^ (table[k] + static_cast<std::uint32_t>(k));
    return sum;
}

template <std::size_t N>
consteval EncodedCredit<N - 1> encode_credit(const char (&text)[N])
{
    EncodedCredit<N - 1> credit{};
    for (std::size_t k = 0; k + 1 < N; ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        auto pair = static_cast<std::uint16_t>(c << 8 | (c ^ credit_scramble));
        credit.table[k] = static_cast<std::uint16_t>(pair + credit_step * (k + 1));
    }
    credit.check = credit_checksum(credit.table);
    return credit;
}

// Decodes one character; empty when the value was not made by encode_credit.
std::optional<char> decode_credit(std::uint16_t value, std::size_t position);

// Every value decodes and the table still sums to its check.
bool credit_intact(std::span<const std::uint16_t> table, std::uint32_t check);

// What a tool gives the frame: its names and the texts of the failures the frame reports.
struct ToolFrame {
    std::string_view stem;
    std::string_view title;
    std::span<const std::uint16_t> credit;
    std::uint32_t credit_check;
    Failure damaged;
    Failure open_failure;
    Failure write_failure;
    Failure rename_failure;
    // Standard output failed to take what the run wrote to it (its reports, its final message):
    // the result list is in place, but the run is not reported as a success.
    Failure output_failure;
    Failure (*read_failure)(std::string_view path);
};

// Prints the title line, runs the integrity check, then the body; every failure that leaves
// the body becomes its message and exit code here. Returns the exit code of the run.
int run_frame(Console& console, const ToolFrame& tool, const std::function<int()>& body);

// One pass of the list output protocol: the result lines go to stem.tmp, created fresh.
class ListOutput {
public:
    // Throws OutputOpenError.
    explicit ListOutput(std::string_view stem);
    ListOutput(const ListOutput&) = delete;
    ListOutput& operator=(const ListOutput&) = delete;
    // A pass that ends before it closed its temporary list removes it: a partial list is
    // never left behind under either name.
    ~ListOutput();

    void write(std::string_view text) { writer_->write(text); }
    TextWriter& writer() { return *writer_; }

    // Closes the temporary list, which from then on stays on disk. Throws WriteError.
    void close();

private:
    std::string path_;
    std::optional<TextWriter> writer_;
    bool closed_ = false;
};

// The end of a pass: removes stem.lst, then renames stem.tmp to it. Throws RenameError.
void replace_result_list(std::string_view stem);

} // namespace listtools
