#include "lib/text_stream.hpp"

#include "lib/platform.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace listtools {

namespace {

constexpr std::size_t read_block = 256 * 1024;
constexpr std::size_t write_block = 256 * 1024;
constexpr char cr = '\r';
constexpr char ctrl_z = '\x1A';

} // namespace

std::optional<TextReader> TextReader::open(const std::string& path) {
    int handle = platform::open_for_reading(path);
    if (handle == platform::no_handle)
        return std::nullopt;
    return TextReader(handle, path);
}

TextReader::TextReader(int handle, std::string path)
    : handle_(handle), path_(std::move(path)), buffer_(read_block) {
    std::int64_t size = platform::file_size(handle_);
    size_hint_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

TextReader::TextReader(TextReader&& other) noexcept
    : handle_(std::exchange(other.handle_, platform::no_handle)), path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)), pos_(other.pos_), end_(other.end_),
      data_ended_(other.data_ended_), eof_(other.eof_), size_hint_(other.size_hint_),
      piece_(std::move(other.piece_)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
    if (this != &other) {
        if (handle_ != platform::no_handle)
            platform::close_handle(handle_);
        handle_ = std::exchange(other.handle_, platform::no_handle);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        pos_ = other.pos_;
        end_ = other.end_;
        data_ended_ = other.data_ended_;
        eof_ = other.eof_;
        size_hint_ = other.size_hint_;
        piece_ = std::move(other.piece_);
    }
    return *this;
}

TextReader::~TextReader() {
    if (handle_ != platform::no_handle)
        platform::close_handle(handle_);
}

// Refills the buffer with the next block, CRs dropped and cut at a Ctrl-Z.
// Returns false once the data has ended.
bool TextReader::fill() {
    while (!data_ended_) {
        std::int64_t got = platform::read_some(handle_, buffer_.data(), buffer_.size());
        if (got < 0)
            throw ReadError{path_};
        if (got == 0) {
            data_ended_ = true;
            break;
        }
        char* begin = buffer_.data();
        char* end = begin + got;
        if (char* z = static_cast<char*>(std::memchr(begin, ctrl_z, end - begin))) {
            end = z;
            data_ended_ = true;
        }
        end = std::remove(begin, end, cr);
        pos_ = 0;
        end_ = static_cast<std::size_t>(end - begin);
        if (end_ > 0)
            return true;
    }
    pos_ = end_ = 0;
    return false;
}

bool TextReader::read_line(std::string& line, std::size_t limit) {
    piece_.clear();
    bool complete = false;
    while (!complete) {
        if (pos_ == end_ && !fill()) {
            eof_ = true;
            break;
        }
        const char* start = buffer_.data() + pos_;
        std::size_t room = std::min(end_ - pos_, limit - piece_.size());
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', room));
        std::size_t take = lf ? static_cast<std::size_t>(lf - start) + 1 : room;
        piece_.append(start, take);
        pos_ += take;
        complete = lf != nullptr || piece_.size() == limit;
    }
    if (piece_.empty())
        return false;
    line.swap(piece_);
    return true;
}

std::string TextReader::read_rest() {
    std::string text;
    if (size_hint_ > 0)
        text.reserve(static_cast<std::size_t>(size_hint_));
    do {
        text.append(buffer_.data() + pos_, end_ - pos_);
        pos_ = end_;
    } while (fill());
    eof_ = true;
    return text;
}

void TextReader::rewind() {
    if (!platform::seek_to_start(handle_))
        throw ReadError{path_};
    pos_ = end_ = 0;
    data_ended_ = false;
    eof_ = false;
}

std::optional<TextWriter> TextWriter::create(const std::string& path) {
    int handle = platform::create_fresh(path);
    if (handle == platform::no_handle)
        return std::nullopt;
    return TextWriter(handle, path);
}

TextWriter::TextWriter(int handle, std::string path) : handle_(handle), path_(std::move(path)) {
    buffer_.reserve(write_block + 2);
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : handle_(std::exchange(other.handle_, platform::no_handle)), path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)), flushed_(other.flushed_) {}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
    if (this != &other) {
        if (handle_ != platform::no_handle)
            platform::close_handle(handle_);
        handle_ = std::exchange(other.handle_, platform::no_handle);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        flushed_ = other.flushed_;
    }
    return *this;
}

TextWriter::~TextWriter() {
    if (handle_ != platform::no_handle)
        platform::close_handle(handle_);
}

void TextWriter::write(std::string_view text) {
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view chunk = text.substr(0, lf);
        buffer_.append(chunk);
        if (lf != std::string_view::npos) {
            buffer_.append("\r\n", 2);
            text.remove_prefix(lf + 1);
        } else {
            text = {};
        }
        if (buffer_.size() >= write_block)
            flush();
    }
}

void TextWriter::flush() {
    if (!platform::write_all(handle_, buffer_.data(), buffer_.size()))
        throw WriteError{path_};
    flushed_ += buffer_.size();
    buffer_.clear();
}

std::string TextWriter::read_back(std::uint64_t offset, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t have = 0;
    if (offset < flushed_) {
        std::size_t from_disk =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, flushed_ - offset));
        while (have < from_disk) {
            std::int64_t got =
                platform::read_at(handle_, bytes.data() + have, from_disk - have, offset + have);
            if (got <= 0)
                throw WriteError{path_};
            have += static_cast<std::size_t>(got);
        }
    }
    if (have < n) {
        std::size_t in_buffer = static_cast<std::size_t>(offset + have - flushed_);
        if (in_buffer + (n - have) > buffer_.size())
            throw WriteError{path_};
        std::memcpy(bytes.data() + have, buffer_.data() + in_buffer, n - have);
    }
    return bytes;
}

void TextWriter::close() {
    flush();
    int handle = std::exchange(handle_, platform::no_handle);
    if (!platform::close_handle(handle))
        throw WriteError{path_};
}

} // namespace listtools
