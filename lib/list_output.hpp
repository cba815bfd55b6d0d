// The list output protocol: a pass writes its result lines to stem.tmp, created fresh, and a
// complete pass puts it in place of stem.lst in one step.
#pragma once

#include "lib/text_stream.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace listtools {

// The temporary list could not be created.
struct OutputOpenError {};

// The temporary list could not take the place of the result list.
struct RenameError {};

// One pass of the list output protocol.
class ListOutput {
public:
    // Throws OutputOpenError.
    explicit ListOutput(std::string_view stem);
    ListOutput(const ListOutput&) = delete;
    ListOutput& operator=(const ListOutput&) = delete;
    // A pass that ends before it closed its temporary list removes it: a partial list is
    // never left behind under either name. Until the list is in place, a signal or a failed
    // read of a guarded mapping removes it too.
    ~ListOutput();

    void write(std::string_view text) { writer_->write(text); }
    TextWriter& writer() { return *writer_; }

    // Flushes the temporary list to the disk and closes it; from then on it stays on disk.
    // Throws WriteError.
    void close();

private:
    std::string path_;
    std::optional<TextWriter> writer_;
    bool closed_ = false;
};

// The end of a pass: stem.tmp takes the place of stem.lst in one step, so stem.lst is at every
// moment the old list or the complete new one. Throws RenameError, the new list left under
// stem.tmp.
void replace_result_list(std::string_view stem);

} // namespace listtools
