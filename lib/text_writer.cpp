#include "lib/text_writer.hpp"

#include "lib/list_checksum.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/threads.hpp"

#include <cstring>
#include <exception>
#include <utility>

namespace listtools {

// Writes the blocks it is handed to a file on a thread of its own, one at a time, and asks the
// disk to start taking each MiB written. A failed write is reported at the next wait; the
// blocks after it are not written.
class TextWriter::WriteBehind {
public:
    // Throws std::system_error when the thread cannot start.
    WriteBehind(int handle, const Progress& progress)
        : handle_(handle), progress_(progress),
          thread_([this] { failed_ = failed_ || !write_counted(handle_, pending_, progress_); })
    {
    }

    // Until the bytes handed before are written. Throws WriteError when a write failed.
    void wait()
    {
        thread_.wait();
        if (failed_)
            throw WriteError{};
    }

    // What the thread has written, once it waited.
    const Progress& progress() const { return progress_; }

    // The bytes stay as they are until the next wait, which must come before the next hand.
    void hand(std::string_view bytes)
    {
        pending_ = bytes;
        thread_.hand();
    }

private:
    const int handle_;
    Progress progress_;
    std::string_view pending_;
    bool failed_ = false;
    HelperThread thread_;
};

std::optional<TextWriter> TextWriter::create(const std::string& path)
{
    platform::FileHandle handle(platform::create_fresh(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    return TextWriter(std::move(handle));
}

TextWriter::TextWriter(platform::FileHandle handle)
    : handle_(std::move(handle)), buffer_(std::make_unique_for_overwrite<char[]>(2 * write_block))
{
}

TextWriter::TextWriter(TextWriter&&) noexcept = default;
TextWriter& TextWriter::operator=(TextWriter&&) noexcept = default;
TextWriter::~TextWriter() = default;

void TextWriter::write(std::string_view text)
{
    // Mostly the text is one line with its line feed at its end.
    if (!text.empty() && text.find('\n') == text.size() - 1) {
        write_line(text.substr(0, text.size() - 1));
        return;
    }
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        put(text.substr(0, lf));
        if (lf == std::string_view::npos)
            break;
        put("\r\n");
        ++lines_;
        text.remove_prefix(lf + 1);
    }
}

void TextWriter::write_line_in_parts(std::string_view piece1, std::string_view piece2,
                                     std::string_view piece3)
{
    put(piece1);
    put(piece2);
    put(piece3);
    put("\r\n");
}

void TextWriter::put(std::string_view bytes)
{
    // A long stretch goes through the buffer a block at a time: the next block is put together
    // while one is written, and a long line is never held twice.
    while (bytes.size() >= write_block) {
        std::size_t n = write_block - used_;
        std::memcpy(buffer_.get() + used_, bytes.data(), n);
        used_ = write_block;
        bytes.remove_prefix(n);
        flush();
    }
    copy_piece(buffer_.get() + used_, bytes);
    used_ += bytes.size();
    if (used_ >= write_block)
        flush();
}

void TextWriter::flush()
{
    if (used_ == 0)
        return;
    // A list that never fills a block is written as it is closed, with no thread for it.
    if (!behind_ && used_ >= write_block)
        start_writing_behind();
    if (behind_) {
        behind_->wait();
        std::swap(buffer_, spare_);
        behind_->hand({spare_.get(), used_});
    } else {
        write_through({buffer_.get(), used_});
    }
    used_ = 0;
}

// Short of memory or of threads, the blocks are written as they fill.
void TextWriter::start_writing_behind()
{
    if (!mechanisms::writer_thread || !behind_allowed_)
        return;
    try {
        spare_ = std::make_unique_for_overwrite<char[]>(2 * write_block);
        behind_ = std::make_unique<WriteBehind>(handle_.get(), progress_);
    } catch (const std::exception&) {
        spare_.reset();
    }
}

bool TextWriter::write_counted(int handle, std::string_view bytes, Progress& progress)
{
    if (!platform::write_all(handle, bytes.data(), bytes.size()))
        return false;
    if (progress.checksummed)
        progress.checksum = list_checksum(progress.checksum, bytes.data(), bytes.size());
    progress.written += bytes.size();
    if (progress.written - progress.handed_to_disk >= write_back_step) {
        platform::start_write_back(handle, progress.handed_to_disk,
                                   progress.written - progress.handed_to_disk);
        progress.handed_to_disk = progress.written;
    }
    return true;
}

void TextWriter::write_through(std::string_view bytes)
{
    if (!write_counted(handle_.get(), bytes, progress_))
        throw WriteError{};
}

void TextWriter::close()
{
    flush();
    if (behind_) {
        behind_->wait();
        progress_ = behind_->progress();
        behind_.reset();
    }
    if (!platform::flush_to_disk(handle_.get()) || !handle_.close())
        throw WriteError{};
}

} // namespace listtools
