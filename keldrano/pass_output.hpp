// One pass's use of the list output protocol, and the check that a later pass reads the very
// list the pass before it put in place.
#pragma once

#include "keldrano/messages.hpp"
#include "lib/list_output.hpp"
#include "lib/platform.hpp"

#include <optional>
#include <utility>

namespace keldrano {

using listtools::WrittenList;

// The result list of the pass before. Where a pass of this run wrote it, it must still be that
// regular file, its bytes as written: the run never reports a success on a list that no pass of
// it wrote, and never waits on a FIFO or a device put under its name.
template <class Reader>
std::optional<Reader> open_result_list(const std::optional<WrittenList>& written)
{
    const std::string path(result_list);
    if (!written)
        return Reader::open(path);
    std::optional<Reader> in = Reader::open_regular(path);
    if (in && (in->file_id() != written->id || !listtools::is_written_list(path, *written)))
        throw cannot_read(result_list);
    return in;
}

// Runs the pass from `in` into keldrano.tmp and puts it in place of keldrano.lst; returns the
// list it put there. The input is closed before keldrano.lst is replaced, since it may be
// keldrano.lst itself.
template <class Reader, class Pass>
WrittenList replace_by_pass(std::optional<Reader> in, Pass&& pass)
{
    if (!in)
        throw result_list_not_found();
    WrittenList written;
    {
        listtools::ListOutput out(stem);
        std::forward<Pass>(pass)(*in, out.writer());
        written = out.close();
    }
    in.reset();
    listtools::replace_result_list(stem, written);
    return written;
}

} // namespace keldrano
