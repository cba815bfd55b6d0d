#include "lib/run_frame.hpp"

#include "lib/credit_text.hpp"
#include "lib/list_output.hpp"
#include "lib/platform.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"

#include <exception>
#include <optional>

namespace listtools {

namespace {

void print_title(Console& console, const ToolFrame& tool)
{
    console.out(tool.title);
    for (std::size_t k = 0; k < tool.credit.size(); ++k) {
        char c = decode_credit(tool.credit[k], k).value_or('?');
        console.out(std::string_view(&c, 1));
    }
    console.out("\n\n");
}

// The failure the body ended with; null when it ended well. The frame's own failures are
// referred to, never copied: the one for a lack of memory must not need any.
const Failure* failure_of_body(Console& console, const ToolFrame& tool,
                               const std::function<int()>& body, int& code,
                               std::optional<Failure>& thrown)
{
    try {
        platform::ResultLock lock(tool.stem, [&] { console.err(tool.lock_wait_notice); });
        if (!lock.held())
            console.err(tool.no_lock_notice);
        code = body();
        return nullptr;
    } catch (const Failure& f) {
        thrown = f;
        return &*thrown;
    } catch (const ReadError& e) {
        thrown = tool.read_failure(e.path);
        return &*thrown;
    } catch (const WriteError&) {
        return &tool.write_failure;
    } catch (const OutputOpenError&) {
        return &tool.open_failure;
    } catch (const RenameError&) {
        return &tool.rename_failure;
    } catch (const TemporaryListReplaced&) {
        return &tool.temporary_list_replaced;
    } catch (const ListNotOnDisk&) {
        return &tool.not_on_disk;
    } catch (const CopyError& e) {
        thrown = tool.copy_failure(e.path);
        return &*thrown;
    }
}

// A failed allocation, a thread that could not start, or any other failure of the system
// beneath the run, in taking the lock, in the body or while its failure is made.
const Failure* run_body(Console& console, const ToolFrame& tool, const std::function<int()>& body,
                        int& code, std::optional<Failure>& thrown)
{
    try {
        return failure_of_body(console, tool, body, code, thrown);
    } catch (const std::exception&) {
        return &tool.out_of_memory;
    }
}

} // namespace

int run_frame(Console& console, const ToolFrame& tool, const std::function<int()>& body)
{
    platform::prepare_process();
    print_title(console, tool);
    const Failure* failure = &tool.damaged;
    std::optional<Failure> thrown;
    if (credit_intact(tool.credit, tool.credit_check)) {
        int code = 0;
        failure = run_body(console, tool, body, code, thrown);
        if (!failure) {
            if (console.out_intact())
                return code;
            failure = &tool.output_failure;
        }
    }
    if (!failure->message.empty())
        console.err(failure->message);
    console.out(failure->then_out);
    return failure->code;
}

} // namespace listtools
