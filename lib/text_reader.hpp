// Text-mode reading of a list file: every CR is dropped, a Ctrl-Z ends the data, and a line
// longer than read_limit characters arrives in pieces.
#pragma once

#include "lib/platform.hpp"
#include "lib/raw_text.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace listtools {

// One line read is given 8000 bytes, one of them for the terminating NUL, so a line longer
// than this many characters arrives in pieces.
inline constexpr std::size_t read_limit = 7999;
inline constexpr std::size_t whole_lines = std::numeric_limits<std::size_t>::max();

// An input failed to read; the tool reports it under the file's name.
struct ReadError {
    std::string path;
};

// The copy of an input that is read through a file of no name (see TextReader::copy_unless_regular)
// could not be made or failed to take a write (no temporary directory, a full disk).
struct CopyError {
    std::string path;
};

// Whole lines in CR LF taken from a reader at once: their bytes, CR LF kept, and where each
// ends in them, just past its line feed.
struct CrLfLines {
    std::string_view bytes;
    std::span<const std::uint32_t> ends;
};

class TextReader {
public:
    // Empty when the file cannot be opened for reading, or is a directory.
    [[nodiscard]] static std::optional<TextReader> open(const std::string& path);

    // As open, for a file that must be a regular one: the open never waits, and anything else
    // under the name (a FIFO, a device) is no file that opens either.
    [[nodiscard]] static std::optional<TextReader> open_regular(const std::string& path);

    // Before the first read, for a reader that reads its input more than once or maps it: an
    // input that is no regular file (a pipe, a FIFO, a device) is copied once into a file of no
    // name and read from there, under its own name. Throws ReadError, or CopyError when the copy
    // cannot be made.
    void copy_unless_regular();

    // One line read: the characters up to and including the next line feed, but no more than
    // `limit`, or up to the end of the data. Returns false, leaving `line` as it was, when no
    // data is left. The end-of-file state is set only by a read that runs into the end of the
    // data: one that finds nothing, or one that delivers a last line without a line feed.
    bool read_line(std::string& line, std::size_t limit = read_limit);

    // The same read, the line left where the reader holds it: `line` stays valid until the next
    // read, rewind or raw_text. Sets `line` empty when no data is left.
    bool next_line(std::string_view& line, std::size_t limit = read_limit);

    // The whole lines next in the reader that a write gives back byte for byte, no more than
    // `most`: each ends in CR LF and holds no other CR, and none is long enough to arrive in
    // pieces. Valid until the next read; empty when the next line is no such line. Never sets
    // the end-of-file state.
    CrLfLines take_crlf_lines(std::size_t most = whole_lines);

    bool eof() const { return eof_; }

    // Back to the first line; clears the end-of-file state.
    void rewind();

    // Who cuts raw_text's bytes at the first Ctrl-Z: the reader, or the caller, who can search
    // a large file on several threads while it first touches it.
    enum class CtrlZ { cut_by_reader, cut_by_caller };

    // The whole file up to its first Ctrl-Z, as raw bytes (CRs still in it), for a caller that
    // applies the line rules itself (text_rules.hpp). Left to the caller, the cut may not be
    // made yet: the data ends at the first Ctrl-Z of the bytes, if any. Leaves the end-of-file
    // state set. Throws ReadError. Mapped bytes that fail to read later cannot throw: they end
    // the process with the failure the tool set (see platform::set_mapped_read_failure).
    RawText raw_text(CtrlZ cut = CtrlZ::cut_by_reader);

    // Data that goes as it is read (a pipe, a FIFO): the reader is the only one to get it.
    bool is_stream() const { return platform::is_stream(handle_.get()); }

    platform::FileId file_id() const { return platform::file_id(handle_.get()); }

    const std::string& path() const { return path_; }

    TextReader(TextReader&&) noexcept;
    TextReader& operator=(TextReader&&) noexcept;
    ~TextReader();

private:
    static constexpr std::size_t read_block = 256 * 1024;

    TextReader(platform::FileHandle handle, std::string path);
    [[nodiscard]] bool fill();
    [[nodiscard]] bool read_piece(std::size_t limit);

    platform::FileHandle handle_;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool data_ended_ = false;
    bool eof_ = false;
    std::uint64_t size_at_open_ = 0;
    std::string piece_;
    std::unique_ptr<std::uint32_t[]> line_ends_;
};

} // namespace listtools
