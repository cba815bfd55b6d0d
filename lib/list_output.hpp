// The list output protocol: a pass writes its result lines to stem.tmp, created fresh, and a
// complete pass puts it in place of stem.lst in one step.
#pragma once

#include "lib/platform.hpp"
#include "lib/text_writer.hpp"
#include "lib/threads.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace listtools {

// The temporary list could not be created.
struct OutputOpenError {};

// The temporary list could not take the place of the result list.
struct RenameError {};

// Another program put a file of its own under the name of the temporary list: it is left as it
// stands, and nothing takes the place of the result list.
struct TemporaryListReplaced {};

// The new list is in place, but the directory did not take the flush of its entry: it is not
// known to be on the disk.
struct ListNotOnDisk {};

// The list a pass wrote: which file, how many bytes, and their checksum (list_checksum.hpp),
// where its writer took one (TextWriter::take_checksum).
struct WrittenList {
    platform::FileId id;
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
};

// One pass of the list output protocol.
class ListOutput {
public:
    // Throws OutputOpenError.
    explicit ListOutput(std::string_view stem);
    ListOutput(const ListOutput&) = delete;
    ListOutput& operator=(const ListOutput&) = delete;
    // A pass that ends before it closed its temporary list removes it, unless another file
    // stands under its name by then: a partial list is never left behind under either name.
    // Until the list is in place, a signal or a failed read of a guarded mapping removes it too.
    ~ListOutput();

    void write(std::string_view text) { writer_->write(text); }
    TextWriter& writer() { return *writer_; }

    // Flushes the temporary list to the disk and closes it; from then on it stays on disk.
    // Throws WriteError.
    WrittenList close();

private:
    std::string path_;
    std::optional<TextWriter> writer_;
    platform::FileId id_;
    bool closed_ = false;
};

// The end of a pass: stem.tmp takes the place of stem.lst in one step, so stem.lst is at every
// moment the old list or the complete new one. Just before, stem.tmp must still be the file the
// pass wrote, and just after, stem.lst. Throws TemporaryListReplaced, RenameError (the new list
// left under stem.tmp), or ListNotOnDisk.
void replace_result_list(std::string_view stem, const WrittenList& written);

// Whether the file under `path` is still the list a pass wrote, byte for byte. The open never
// waits; anything but that regular file is no. Needs no memory of its own.
[[nodiscard]] bool is_written_list(const std::string& path, const WrittenList& written);

// is_written_list, made on a helper thread while the caller reads the list, where a thread
// can be had, else at once.
class WrittenListCheck {
public:
    WrittenListCheck(std::string path, const WrittenList& written);
    WrittenListCheck(const WrittenListCheck&) = delete;
    WrittenListCheck& operator=(const WrittenListCheck&) = delete;
    ~WrittenListCheck();

    // Once the check is done.
    [[nodiscard]] bool passed();

private:
    std::string path_;
    WrittenList written_;
    bool passed_ = false;
    std::unique_ptr<HelperThread> check_;
};

} // namespace listtools
