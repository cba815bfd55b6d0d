// Text-mode writing of a list file: every line feed becomes CR LF.
#pragma once

#include "lib/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace listtools {

// The temporary list failed to take a write or its close.
struct WriteError {};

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
    [[nodiscard]] static std::optional<TextWriter> create(const std::string& path);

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

    // Called before anything is written, by a tool whose own threads keep every core busy: the
    // blocks are written on the caller's thread, which then loses no time to a thread of the
    // writer's competing with its own.
    void write_on_callers_thread() { behind_allowed_ = false; }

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
    [[nodiscard]] static bool write_counted(int handle, std::string_view bytes, Progress& progress);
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
    bool behind_allowed_ = true;
};

} // namespace listtools
