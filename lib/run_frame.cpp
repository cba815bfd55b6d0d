#include "lib/run_frame.hpp"

#include "lib/platform.hpp"

namespace listtools {

std::optional<char> decode_credit(std::uint16_t value, std::size_t position)
{
    auto pair = static_cast<std::uint16_t>(value - credit_step * (position + 1));
    auto c = static_cast<unsigned char>(pair >> 8);
    if ((pair & 0xFF) != (c ^ credit_scramble))
        return std::nullopt;
    return static_cast<char>(c);
}

bool credit_intact(std::span<const std::uint16_t> table, std::uint32_t check)
{
    for (std::size_t k = 0; k < table.size(); ++k)
        if (!decode_credit(table[k], k))
            return false;
    return credit_checksum(table) == check;
}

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

} // namespace

int run_frame(Console& console, const ToolFrame& tool, const std::function<int()>& body)
{
    platform::prepare_process();
    print_title(console, tool);
    Failure failure = tool.damaged;
    if (credit_intact(tool.credit, tool.credit_check)) {
        try {
            int code = body();
            if (console.out_intact())
                return code;
            failure = tool.output_failure;
        } catch (const Failure& f) {
            failure = f;
        } catch (const ReadError& e) {
            failure = tool.read_failure(e.path);
        } catch (const WriteError&) {
            failure = tool.write_failure;
        } catch (const OutputOpenError&) {
            failure = tool.open_failure;
        } catch (const RenameError&) {
            failure = tool.rename_failure;
        }
    }
    if (!failure.message.empty())
        console.err(failure.message);
    console.out(failure.then_out);
    return failure.code;
}

ListOutput::ListOutput(std::string_view stem) : path_(std::string(stem) + ".tmp")
{
    writer_ = TextWriter::create(path_);
    if (!writer_)
        throw OutputOpenError{path_};
}

ListOutput::~ListOutput()
{
    if (!closed_) {
        writer_.reset();
        platform::remove_file(path_);
    }
}

void ListOutput::close()
{
    writer_->close();
    closed_ = true;
}

void replace_result_list(std::string_view stem)
{
    std::string tmp = std::string(stem) + ".tmp";
    std::string lst = std::string(stem) + ".lst";
    platform::remove_file(lst);
    if (!platform::rename_no_replace(tmp, lst))
        throw RenameError{tmp};
}

} // namespace listtools
