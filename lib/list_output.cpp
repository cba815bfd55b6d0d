#include "lib/list_output.hpp"

#include "lib/platform.hpp"

namespace listtools {

ListOutput::ListOutput(std::string_view stem) : path_(std::string(stem) + ".tmp")
{
    try {
        writer_ = TextWriter::create(path_);
    } catch (...) {
        // The file was made, but not its buffer (memory ran out).
        platform::remove_file(path_);
        throw;
    }
    if (!writer_)
        throw OutputOpenError{};
    platform::remove_at_fatal_end(path_);
}

ListOutput::~ListOutput()
{
    if (!closed_) {
        writer_.reset();
        platform::remove_file(path_);
        platform::forget_at_fatal_end(path_);
    }
}

void ListOutput::close()
{
    writer_->close();
    closed_ = true;
}

// Until it has taken its place, the complete list is still a partial result to a signal.
void replace_result_list(std::string_view stem)
{
    std::string tmp = std::string(stem) + ".tmp";
    bool replaced = platform::replace_file(tmp, std::string(stem) + ".lst");
    platform::forget_at_fatal_end(tmp);
    if (!replaced)
        throw RenameError{};
}

} // namespace listtools
