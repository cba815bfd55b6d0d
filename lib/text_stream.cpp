#include "lib/text_stream.hpp"

#include "lib/list_checksum.hpp"
#include "lib/mechanisms.hpp"
#include "lib/platform.hpp"
#include "lib/text_rules.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listtools {

namespace {

constexpr char ctrl_z = '\x1A';

// Text mode ends the data at the first Ctrl-Z; returns where the data ends and whether it did.
std::pair<char*, bool> cut_at_ctrl_z(char* begin, char* end)
{
    char* z = static_cast<char*>(std::memchr(begin, ctrl_z, static_cast<std::size_t>(end - begin)));
    return z ? std::pair{z, true} : std::pair{end, false};
}

// Where the 64 bytes at `p` are CRs and where they are line feeds, a bit a byte.
std::pair<std::uint64_t, std::uint64_t> crs_and_lfs(const char* p)
{
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        crs |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)))}
            << (16 * k);
        lfs |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
            << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k) {
        crs |= std::uint64_t{p[k] == '\r'} << k;
        lfs |= std::uint64_t{p[k] == '\n'} << k;
    }
#endif
    return {crs, lfs};
}

// The length of the stretch at the start of [p, p + n) made of at most `most` whole lines that
// each end in CR LF, hold no other CR and have fewer than read_limit characters before their
// CR; `ends` gets where each line ends, with room for four more. Sixty-four bytes at a time; the
// stretch ends before the bytes that break a rule, and lines it leaves out are read one by one.
std::size_t crlf_lines_prefix(const char* p, std::size_t n, std::uint32_t* ends, std::size_t& count,
                              std::size_t most)
{
    std::size_t whole = 0;
    std::uint64_t cr_before = 0; // the bytes before ended in a CR
    char last[64];
    for (std::size_t k = 0; k < n && count < most; k += 64) {
        const char* at = p + k;
        std::uint64_t valid = ~std::uint64_t{0};
        if (n - k < 64) {
            // The last bytes, padded with bytes that are neither CR nor line feed.
            std::memset(last, 0, sizeof last);
            std::memcpy(last, at, n - k);
            at = last;
            valid >>= 64 - (n - k);
        }
        auto [crs, lfs] = crs_and_lfs(at);
        // Every CR has a line feed just after it, and every line feed a CR just before it; a
        // CR at the very end waits for the next bytes.
        if ((((crs << 1) | cr_before) & valid) != lfs)
            break;
        cr_before = crs >> 63;
        if (lfs == 0) {
            // A line this long arrives in pieces: no need to look further.
            if (k + 64 - whole >= read_limit)
                break;
            continue;
        }
        // The first line that ends here may have begun long before; the others are short.
        if (k + static_cast<std::size_t>(std::countr_zero(lfs)) - whole >= read_limit + 1)
            break;
        // Mostly one to three line ends in 64 bytes: at least four are written, so that the loop
        // mostly runs the same number of times.
        int found = std::popcount(lfs);
        std::size_t after_last = k + 64 - static_cast<std::size_t>(std::countl_zero(lfs));
        std::uint32_t* e = ends + count;
        for (int j = 0; j < std::max(4, found); ++j, lfs &= lfs - 1)
            e[j] =
                static_cast<std::uint32_t>(k + static_cast<std::size_t>(std::countr_zero(lfs)) + 1);
        count += static_cast<std::size_t>(found);
        whole = after_last;
        if (count >= most) {
            count = most;
            whole = ends[count - 1];
        }
    }
    return whole;
}

// A thread that does one job at a time for the thread that owns it: the owner hands it the
// job, then waits until it is done before it looks at what the job made or hands it again.
class HelperThread {
public:
    // Throws std::system_error when the thread cannot start.
    explicit HelperThread(std::function<void()> job)
        : job_(std::move(job)), thread_([this] { run(); })
    {
    }

    ~HelperThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void hand()
    {
        {
            std::lock_guard lock(mutex_);
            busy_ = true;
        }
        changed_.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return stopping_ || busy_; });
            // A job handed before the end is still done.
            if (!busy_)
                return;
            lock.unlock();
            job_();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::function<void()> job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::optional<TextReader> TextReader::open(const std::string& path)
{
    platform::FileHandle handle(platform::open_for_reading(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    return TextReader(std::move(handle), path);
}

std::optional<TextReader> TextReader::open_regular(const std::string& path)
{
    platform::FileHandle handle(platform::open_without_waiting(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    if (platform::file_size(handle.get()) < 0)
        throw ReadError{path};
    return TextReader(std::move(handle), path);
}

std::optional<TextReader> TextReader::open_copied(const std::string& path)
{
    platform::FileHandle handle(platform::open_for_reading(path));
    if (handle.get() == platform::no_handle)
        return std::nullopt;
    if (platform::file_size(handle.get()) >= 0)
        return TextReader(std::move(handle), path);
    platform::FileHandle copy(platform::create_anonymous());
    if (copy.get() == platform::no_handle)
        throw CopyError{path};
    std::vector<char> block(read_block);
    while (true) {
        std::int64_t got = platform::read_some(handle.get(), block.data(), block.size());
        if (got < 0)
            throw ReadError{path};
        if (got == 0)
            break;
        if (!platform::write_all(copy.get(), block.data(), static_cast<std::size_t>(got)))
            throw CopyError{path};
    }
    if (!platform::seek_to_start(copy.get()))
        throw ReadError{path};
    return TextReader(std::move(copy), path);
}

TextReader::TextReader(platform::FileHandle handle, std::string path)
    : handle_(std::move(handle)), path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<char[]>(read_block))
{
    std::int64_t size = platform::file_size(handle_.get());
    size_at_open_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

TextReader::TextReader(TextReader&&) noexcept = default;
TextReader& TextReader::operator=(TextReader&&) noexcept = default;
TextReader::~TextReader() = default;

// Refills the buffer with the next block of raw bytes, cut at a Ctrl-Z.
// Returns false once the data has ended.
bool TextReader::fill()
{
    while (!data_ended_) {
        std::int64_t got = platform::read_some(handle_.get(), buffer_.get(), read_block);
        if (got < 0)
            throw ReadError{path_};
        if (got == 0) {
            data_ended_ = true;
            break;
        }
        char* begin = buffer_.get();
        auto [end, ended] = cut_at_ctrl_z(begin, begin + got);
        data_ended_ = ended;
        pos_ = 0;
        end_ = static_cast<std::size_t>(end - begin);
        if (end_ > 0)
            return true;
    }
    pos_ = end_ = 0;
    return false;
}

bool TextReader::read_line(std::string& line, std::size_t limit)
{
    std::string_view got;
    if (!next_line(got, limit))
        return false;
    hand_over(line, got, piece_);
    return true;
}

bool TextReader::next_line(std::string_view& line, std::size_t limit)
{
    // Mostly a line lies whole in the buffer and ends in LF or CR LF: one scan finds its end,
    // and a CR before the LF is overwritten by it, so that the line is one stretch of bytes.
    if (pos_ < end_) {
        char* begin = buffer_.get() + pos_;
        std::size_t window = std::min(end_ - pos_, limit);
        const char* hit = find_lf_or_cr(begin, window);
        auto at = static_cast<std::size_t>(hit - begin);
        if (at < window && *hit == '\n') {
            line = {begin, at + 1};
            pos_ += at + 1;
            return true;
        }
        if (at < window && pos_ + at + 1 < end_ && begin[at + 1] == '\n') {
            begin[at] = '\n';
            line = {begin, at + 1};
            pos_ += at + 2;
            return true;
        }
    }
    if (!read_piece(limit)) {
        line = {};
        return false;
    }
    line = piece_;
    return true;
}

CrLfLines TextReader::take_crlf_lines(std::size_t most)
{
    if (pos_ == end_ && !fill())
        return {};
    // A block holds at most one line end in two bytes.
    if (!line_ends_)
        line_ends_ = std::make_unique_for_overwrite<std::uint32_t[]>(read_block / 2 + 4);
    std::size_t count = 0;
    std::size_t n =
        crlf_lines_prefix(buffer_.get() + pos_, end_ - pos_, line_ends_.get(), count, most);
    CrLfLines taken{{buffer_.get() + pos_, n}, {line_ends_.get(), count}};
    pos_ += n;
    return taken;
}

// The read in full: a line that runs over the end of the buffer, or holds a CR inside.
bool TextReader::read_piece(std::size_t limit)
{
    piece_.clear();
    std::size_t chars = 0;
    while (true) {
        if (pos_ == end_ && !fill()) {
            eof_ = true;
            break;
        }
        Cut cut = cut_line(buffer_.get(), pos_, end_, limit - chars);
        append_without_crs(piece_, buffer_.get(), pos_, cut.end);
        chars += cut.chars;
        pos_ = cut.end;
        if (cut.complete)
            break;
    }
    return !piece_.empty();
}

RawText TextReader::raw_text(CtrlZ cut)
{
    rewind();
    RawText text;
    if (size_at_open_ > 0 && text.map(handle_.get(), static_cast<std::size_t>(size_at_open_),
                                      cut == CtrlZ::cut_by_reader)) {
        eof_ = true;
        return text;
    }
    std::string bytes;
    while (fill()) {
        bytes.append(buffer_.get(), end_);
        pos_ = end_;
    }
    eof_ = true;
    text.own(std::move(bytes));
    return text;
}

void TextReader::rewind()
{
    if (!platform::seek_to_start(handle_.get()))
        throw ReadError{path_};
    pos_ = end_ = 0;
    data_ended_ = false;
    eof_ = false;
}

bool RawText::map(int handle, std::size_t size, bool cut_at_ctrl_z)
{
    const char* data = platform::map_for_reading(handle, size);
    if (!data)
        return false;
    platform::guard_mapping(data, size);
    mapped_ = {data, size};
    bytes_ = mapped_;
    if (!cut_at_ctrl_z)
        return true;
    // The search for a Ctrl-Z lets go of what it has looked at, so that a large file is not
    // held whole in memory before the caller touches it.
    constexpr std::size_t step = 2 * 1024 * 1024;
    std::size_t end = 0;
    while (end < size) {
        std::size_t n = std::min(step, size - end);
        if (const void* z = std::memchr(data + end, ctrl_z, n)) {
            end = static_cast<std::size_t>(static_cast<const char*>(z) - data);
            break;
        }
        if (size > step)
            platform::release_mapped(data + end, n);
        end += n;
    }
    bytes_ = std::string_view(data, end);
    return true;
}

void RawText::release(std::size_t from, std::size_t to)
{
    to = std::min(to, mapped_.size());
    if (mapped_.data() && from < to)
        platform::release_mapped(mapped_.data() + from, to - from);
}

void RawText::own(std::string bytes)
{
    owned_ = std::move(bytes);
    bytes_ = owned_;
}

RawText::RawText(RawText&& other) noexcept
    : owned_(std::move(other.owned_)), mapped_(std::exchange(other.mapped_, {})),
      bytes_(mapped_.data() ? other.bytes_ : std::string_view(owned_))
{
    other.bytes_ = {};
}

RawText::~RawText()
{
    if (mapped_.data())
        platform::unmap(mapped_.data(), mapped_.size());
}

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
    if (!mechanisms::writer_thread)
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
