// One pass's use of the list output protocol, and the check that a later pass reads the very
// list the pass before it put in place.
#pragma once

#include "keldrano/messages.hpp"
#include "lib/list_output.hpp"
#include "lib/platform.hpp"

#include <optional>
#include <string>
#include <utility>

namespace keldrano {

using listtools::WrittenList;

// Runs the pass from `in` into keldrano.tmp and puts it in place of keldrano.lst; returns the
// list it put there, with the checksum a later pass checks it by. The input is closed before
// keldrano.lst is replaced, since it may be keldrano.lst itself. A check of the input that fails by
// the end of the pass fails the pass.
template <class Reader, class Pass>
WrittenList replace_by_pass(std::optional<Reader> in, Pass&& pass,
                            listtools::WrittenListCheck* check = nullptr)
{
    if (!in)
        throw result_list_not_found();
    WrittenList written;
    {
        listtools::ListOutput out(stem);
        out.writer().take_checksum();
        std::forward<Pass>(pass)(*in, out.writer());
        if (check && !check->passed())
            throw cannot_read(result_list);
        written = out.close();
    }
    in.reset();
    listtools::replace_result_list(stem, written);
    return written;
}

// No list a pass of this run writes holds a Ctrl-Z, and every line of it ends in CR LF and holds
// no other CR: the line edit pass writes lines as read, which end at the first Ctrl-Z and hold no
// CR, cut, quoted and converted by code page tables that make neither, each with one line feed,
// which the writer writes as CR LF; each later pass writes lines of the list before it. A later
// pass, whose list is checked against its WrittenList while it is read, takes that as given.

// A pass over keldrano.lst. Where a pass of this run wrote it, it must still be that regular
// file with the bytes written: the run never reports a success on a list that no pass of it
// wrote, and never waits on a FIFO or a device put under its name. The bytes are checked while
// the pass reads them.
template <class Reader, class Pass>
WrittenList pass_over_result_list(const std::optional<WrittenList>& before, Pass&& pass)
{
    const std::string path(result_list);
    if (!before)
        return replace_by_pass(Reader::open(path), std::forward<Pass>(pass));
    std::optional<Reader> in = Reader::open_regular(path);
    // Only a list that is gone is not found; a directory in its place is no list it wrote.
    if (in ? in->file_id() != before->id
           : listtools::platform::file_id_of(path) != listtools::platform::FileId{})
        throw cannot_read(result_list);
    std::optional<listtools::WrittenListCheck> check;
    if (in)
        check.emplace(path, *before);
    return replace_by_pass(std::move(in), std::forward<Pass>(pass), check ? &*check : nullptr);
}

} // namespace keldrano
