// One pass's use of the list output protocol, and the check that a later pass reads the very
// list the pass before it put in place.
#pragma once

#include "keldrano/messages.hpp"
#include "lib/list_output.hpp"
#include "lib/platform.hpp"

#include <optional>
#include <utility>

namespace keldrano {

using listtools::platform::FileId;

// The result list of the pass before, unless another file stands under its name by now: the run
// never reports a success on a list that no pass of it wrote.
template <class Reader>
std::optional<Reader> open_result_list(const std::optional<FileId>& written)
{
    std::optional<Reader> in = Reader::open(std::string(result_list));
    if (in && written && in->file_id() != *written)
        throw cannot_read(result_list);
    return in;
}

// Runs the pass from `in` into keldrano.tmp and puts it in place of keldrano.lst; returns the
// file it put there. The input is closed before keldrano.lst is replaced, since it may be
// keldrano.lst itself.
template <class Reader, class Pass>
FileId replace_by_pass(std::optional<Reader> in, Pass&& pass)
{
    if (!in)
        throw result_list_not_found();
    FileId written;
    {
        listtools::ListOutput out(stem);
        std::forward<Pass>(pass)(*in, out.writer());
        written = out.writer().file_id();
        out.close();
    }
    in.reset();
    listtools::replace_result_list(stem);
    return written;
}

} // namespace keldrano
