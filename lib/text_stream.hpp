// Text-mode list files: on reading every CR is dropped and a Ctrl-Z ends the data, on
// writing every line feed becomes CR LF.
#pragma once

#include "lib/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listtools {

// One line read is given 8000 bytes, one of them for the terminating NUL, so a line longer
// than this many characters arrives in pieces.
inline constexpr std::size_t read_limit = 7999;
inline constexpr std::size_t whole_lines = std::numeric_limits<std::size_t>::max();

// An input failed to read; the tool reports it under the file's name.
struct ReadError {
    std::string path;
};

// The temporary list (or the copy of an input) failed to take a write or its close.
struct WriteError {};

// The bytes of a whole file, mapped into memory where the platform allows, else read in.
class RawText {
public:
    RawText() = default;
    RawText(RawText&& other) noexcept;
    RawText& operator=(RawText&&) = delete;
    RawText(const RawText&) = delete;
    RawText& operator=(const RawText&) = delete;
    ~RawText();

    std::string_view bytes() const { return bytes_; }

private:
    friend class TextReader;
    bool map(int handle, std::size_t size);
    void own(std::string bytes);

    std::string owned_;
    std::string_view mapped_;
    std::string_view bytes_;
};

class TextReader {
public:
    // Empty when the file cannot be opened for reading, or is a directory.
    static std::optional<TextReader> open(const std::string& path);

    // As open, for a reader that reads its input more than once or maps it: an input that is
    // no regular file (a pipe, a FIFO, a device) is copied once into a file of no name and read
    // from there, under its own name. Throws ReadError, or WriteError when the copy fails to
    // write (a full disk).
    static std::optional<TextReader> open_copied(const std::string& path);

    // One line read: the characters up to and including the next line feed, but no more than
    // `limit`, or up to the end of the data. Returns false, leaving `line` as it was, when no
    // data is left. The end-of-file state is set only by a read that runs into the end of the
    // data: one that finds nothing, or one that delivers a last line without a line feed.
    bool read_line(std::string& line, std::size_t limit = read_limit);

    bool eof() const { return eof_; }

    // Back to the first line; clears the end-of-file state.
    void rewind();

    // The whole file up to its first Ctrl-Z, as raw bytes (CRs still in it), for a caller that
    // applies the line rules itself (text_rules.hpp). Leaves the end-of-file state set. Throws
    // ReadError. Mapped bytes that fail to read later cannot throw: they end the process with
    // the failure the tool set (see platform::set_mapped_read_failure).
    RawText raw_text();

    // Data that goes as it is read (a pipe, a FIFO): the reader is the only one to get it.
    bool is_stream() const { return platform::is_stream(handle_.get()); }

    platform::FileId file_id() const { return platform::file_id(handle_.get()); }

    const std::string& path() const { return path_; }

private:
    TextReader(platform::FileHandle handle, std::string path);
    bool fill();

    platform::FileHandle handle_;
    std::string path_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool data_ended_ = false;
    bool eof_ = false;
    std::uint64_t size_at_open_ = 0;
    std::string piece_;
};

class TextWriter {
public:
    // Created fresh (see platform::create_fresh); empty when that fails.
    static std::optional<TextWriter> create(const std::string& path);

    // Writes the text with every line feed as CR LF. Throws WriteError.
    void write(std::string_view text);

    // Size of the file so far in bytes as they reach the disk, buffered bytes included.
    std::uint64_t size() const { return flushed_ + buffer_.size(); }

    // Reads `n` bytes at `offset` of what was written so far, as they are on the disk.
    // Throws WriteError when the file cannot be read back.
    std::string read_back(std::uint64_t offset, std::size_t n);

    // Flushes, hands the bytes to the disk and closes. Throws WriteError.
    void close();

    platform::FileId file_id() const { return platform::file_id(handle_.get()); }

private:
    explicit TextWriter(platform::FileHandle handle);
    void flush();
    void write_through(std::string_view bytes);

    platform::FileHandle handle_;
    std::string buffer_;
    std::uint64_t flushed_ = 0;
};

} // namespace listtools
