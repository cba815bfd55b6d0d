/*
 * Takes a list from its first byte to its final name. The text goes to a `.tmp` file, which the
 * destructor deletes unless close() has succeeded; after that, replace_result_list gives it the
 * `.lst` name. The id, size and checksum that close() returns let later steps tell this file from
 * another under the same name, and WrittenListCheck compares all three on a helper thread.
 */
#include "lib/list_output.hpp"

#include "lib/list_checksum.hpp"
#include "lib/platform.hpp"

#include <array>
#include <exception>
#include <memory>
#include <utility>

namespace listtools {

ListOutput::ListOutput(std::string_view stem) : path_(std::string(stem) + ".tmp")
{
    try {
        writer_ = TextWriter::create(path_);
        if (!writer_)
            throw OutputOpenError{};
        id_ = writer_->file_id();
        platform::remove_at_fatal_end(path_);
    } catch (const OutputOpenError&) {
        // With no file of its own open, the constructor must not delete whatever has this name.
        throw;
    } catch (...) {
        // The file was made, but not its buffer or its place among the partial results.
        writer_.reset();
        platform::remove_file(path_);
        throw;
    }
}

ListOutput::~ListOutput()
{
    if (!closed_) {
        // Closed first, since some systems refuse to remove an open file.
        writer_.reset();
        // A different file that has since taken the name is left alone.
        if (platform::file_id_of(path_) == id_)
            platform::remove_file(path_);
        platform::forget_at_fatal_end(path_);
    }
}

WrittenList ListOutput::close()
{
    writer_->close();
    // Set only once the writer has closed without throwing; otherwise the destructor still removes
    // the partial file.
    closed_ = true;
    return {id_, writer_->bytes_written(), writer_->checksum()};
}

// Until it has taken its place, the complete list is still a partial result to a signal.
void replace_result_list(std::string_view stem, const WrittenList& written)
{
    std::string tmp = std::string(stem) + ".tmp";
    if (platform::file_id_of(tmp) != written.id) {
        // Forgotten before the throw, so that a fatal end does not delete the stranger's file.
        platform::forget_at_fatal_end(tmp);
        throw TemporaryListReplaced{};
    }
    const std::string lst = std::string(stem) + ".lst";
    platform::Replaced replaced = platform::replace_file(tmp, lst);
    platform::forget_at_fatal_end(tmp);
    if (replaced == platform::Replaced::not_replaced)
        throw RenameError{};
    // A file swapped in between the look and the rename cannot be kept out; the run at least
    // does not report it as its own.
    if (platform::file_id_of(lst) != written.id)
        throw TemporaryListReplaced{};
    // Comes last: the list already stands under its name, and only its reaching the disk is in
    // doubt.
    if (replaced == platform::Replaced::not_on_disk)
        throw ListNotOnDisk{};
}

bool is_written_list(const std::string& path, const WrittenList& written)
{
    platform::FileHandle file(platform::open_without_waiting(path));
    // Id and size are compared first, which spares reading a file that cannot match.
    if (file.get() == platform::no_handle || platform::file_id(file.get()) != written.id ||
        platform::file_size(file.get()) != static_cast<std::int64_t>(written.size))
        return false;
    std::array<char, 64 * 1024> block;
    std::uint32_t checksum = 0;
    std::uint64_t seen = 0;
    while (true) {
        std::int64_t got = platform::read_some(file.get(), block.data(), block.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        checksum = list_checksum(checksum, block.data(), static_cast<std::size_t>(got));
        seen += static_cast<std::uint64_t>(got);
    }
    // The bytes are counted too, as the file may have changed length since its size was asked.
    return seen == written.size && checksum == written.checksum;
}

WrittenListCheck::WrittenListCheck(std::string path, const WrittenList& written)
    : path_(std::move(path)), written_(written)
{
    // Holds `this`, so the object must stay where it is while the helper works.
    auto check = [this] { passed_ = is_written_list(path_, written_); };
    try {
        check_ = std::make_unique<HelperThread>(check);
        check_->hand();
    } catch (const std::exception&) {
        // With no helper to be had, the constructor itself takes as long as the read.
        check();
    }
}

WrittenListCheck::~WrittenListCheck() = default;

bool WrittenListCheck::passed()
{
    // The helper writes `passed_`, so it must not be read before the wait.
    if (check_)
        check_->wait();
    return passed_;
}

} // namespace listtools
