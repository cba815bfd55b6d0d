// Text-mode list files: on reading every CR is dropped and a Ctrl-Z ends the data, on
// writing every line feed becomes CR LF.
#pragma once

#include "lib/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The temporary list failed to take a write or its close.
struct WriteError {};

// The copy of an input that is read through a file of no name (see TextReader::open_copied)
// could not be made or failed to take a write (no temporary directory, a full disk).
struct CopyError {
    std::string path;
};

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

    // Lets the system take the mapped bytes [from, to) out of the process's memory until they
    // are touched again; bytes that were read in stay. `from` is a multiple of 64 KiB. A large
    // file is mapped let go.
    void release(std::size_t from, std::size_t to);

private:
    friend class TextReader;
    bool map(int handle, std::size_t size, bool cut_at_ctrl_z);
    void own(std::string bytes);

    std::string owned_;
    std::string_view mapped_;
    std::string_view bytes_;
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
    static std::optional<TextReader> open(const std::string& path);

    // As open, for a file that must be a regular one: the open never waits, and anything else
    // under the name (a FIFO, a device) throws ReadError.
    static std::optional<TextReader> open_regular(const std::string& path);

    // As open, for a reader that reads its input more than once or maps it: an input that is
    // no regular file (a pipe, a FIFO, a device) is copied once into a file of no name and read
    // from there, under its own name. Throws ReadError, or CopyError when the copy cannot be
    // made.
    static std::optional<TextReader> open_copied(const std::string& path);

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
    bool fill();
    bool read_piece(std::size_t limit);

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

// Copies a piece of a line to `at` and returns the place after it: a short piece by copies of
// fixed sizes, which overlap, in place of a call.
inline char* copy_piece(char* at, std::string_view piece)
{
    const char* from = piece.data();
    std::size_t n = piece.size();
    if (n > 64) {
        std::memcpy(at, from, n);
    } else if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(at + i, from + i, 16);
        std::memcpy(at + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(at, from, 8);
        std::memcpy(at + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(at, from, 4);
        std::memcpy(at + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        at[0] = from[0];
        at[n / 2] = from[n / 2];
        at[n - 1] = from[n - 1];
    }
    return at + n;
}

class TextWriter {
public:
    // Created fresh (see platform::create_fresh); empty when that fails.
    static std::optional<TextWriter> create(const std::string& path);

    // Writes the text with every line feed as CR LF. Throws WriteError.
    void write(std::string_view text);

    // Writes `count` whole lines that end in CR LF already and hold no other line feed, as they
    // are. Throws WriteError.
    void write_crlf_lines(std::string_view lines, std::uint64_t count)
    {
        lines_ += count;
        put(lines);
    }

    // Writes the pieces, none of which holds a line feed, as one line ending in CR LF. Throws
    // WriteError.
    void write_line(std::string_view piece1, std::string_view piece2 = {},
                    std::string_view piece3 = {})
    {
        ++lines_;
        std::size_t n = piece1.size() + piece2.size() + piece3.size() + 2;
        if (n > 2 * write_block - used_) {
            write_line_in_parts(piece1, piece2, piece3);
            return;
        }
        char* at = buffer_.get() + used_;
        at = copy_piece(at, piece1);
        at = copy_piece(at, piece2);
        at = copy_piece(at, piece3);
        at[0] = '\r';
        at[1] = '\n';
        used_ += n;
        if (used_ >= write_block)
            flush();
    }

    // For a caller that puts many short lines together in place: where the next bytes go,
    // with room for at least a block of them. `placed` takes the bytes up to `end` as `lines`
    // lines written, each ending in CR LF. Throws WriteError.
    std::span<char> room() { return {buffer_.get() + used_, 2 * write_block - used_}; }
    void placed(const char* end, std::uint64_t lines)
    {
        lines_ += lines;
        used_ = static_cast<std::size_t>(end - buffer_.get());
        if (used_ >= write_block)
            flush();
    }

    // Flushes, hands the bytes to the disk and closes. Throws WriteError.
    void close();

    TextWriter(TextWriter&&) noexcept;
    TextWriter& operator=(TextWriter&&) noexcept;
    ~TextWriter();

    platform::FileId file_id() const { return platform::file_id(handle_.get()); }

    // The line feeds written so far.
    std::uint64_t lines_written() const { return lines_; }

    // Called before anything is written, for a list that is to be checked when it is read
    // back: the bytes are taken into a checksum (list_checksum.hpp) as they are written.
    void take_checksum() { progress_.checksummed = true; }

    // After the close: how many bytes the file took, and their checksum where it was taken.
    std::uint64_t bytes_written() const { return progress_.written; }
    std::uint32_t checksum() const { return progress_.checksum; }

private:
    // What is buffered goes to the file once it is a block; the buffer holds any line of up to a
    // block on top of what it has.
    static constexpr std::size_t write_block = 256 * 1024;
    // How much is written before the disk is asked to start taking it: the work goes on while
    // the disk writes, and the flush at the close waits for the last stretch only.
    static constexpr std::uint64_t write_back_step = 1024 * 1024;

    class WriteBehind;

    explicit TextWriter(platform::FileHandle handle);
    void write_line_in_parts(std::string_view piece1, std::string_view piece2,
                             std::string_view piece3);
    void put(std::string_view bytes);
    void flush();
    // What has gone to the file so far.
    struct Progress {
        std::uint64_t written = 0;
        std::uint64_t handed_to_disk = 0;
        std::uint32_t checksum = 0;
        bool checksummed = false;
    };
    // Writes the bytes, takes them into the checksum and asks the disk to start taking each
    // step written; false when the write failed.
    static bool write_counted(int handle, std::string_view bytes, Progress& progress);
    void write_through(std::string_view bytes);
    void start_writing_behind();

    platform::FileHandle handle_;
    std::unique_ptr<char[]> buffer_; // room for two blocks
    std::size_t used_ = 0;
    std::uint64_t lines_ = 0;
    Progress progress_;
    // From the first full block on, the blocks go to the file on a thread of their own while
    // the next one is filled, from the buffer that `spare_` and `buffer_` take turns at being.
    std::unique_ptr<char[]> spare_;
    std::unique_ptr<WriteBehind> behind_;
};

} // namespace listtools
