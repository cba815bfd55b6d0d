#include "morival/morival.hpp"

#include "lib/list_output.hpp"
#include "lib/platform.hpp"
#include "lib/progress.hpp"
#include "lib/run_frame.hpp"
#include "morival/command_line.hpp"
#include "morival/indexed_lookup.hpp"
#include "morival/list_lookup.hpp"
#include "morival/listing_translation.hpp"
#include "morival/messages.hpp"

namespace morival {

namespace {

using listtools::TextReader;

// Both inputs are read more than once (the counting pass, the listing's mapping): one that is
// no regular file is copied once, so that memory stays bounded by the size of a regular file.
TextReader open_input(const std::string& path)
{
    std::optional<TextReader> in = TextReader::open(path);
    if (!in)
        throw file_not_found(path);
    in->copy_unless_regular();
    return std::move(*in);
}

// The counting pass: one count per read, the read that finds the end included, so the count
// equals the passes the per-line loop will make.
long count_reads(TextReader& filelist)
{
    long lines = 0;
    std::string_view list_line;
    while (!filelist.eof()) {
        filelist.next_line(list_line);
        ++lines;
    }
    filelist.rewind();
    return lines;
}

void warn_of_unusable(Unusable unusable, const std::string& path, listtools::Console& console)
{
    switch (unusable) {
    case Unusable::none:
        return;
    case Unusable::nt_without_x:
        console.err(listing_without_x(path));
        return;
    case Unusable::no_short_names:
        console.err(listing_without_short_names(path));
        return;
    case Unusable::bare_paths:
        console.err(listing_of_bare_paths(path));
        return;
    }
}

// The per-line loop into morival.tmp. The inputs are closed on return, before morival.lst is
// replaced: either may be morival.lst itself, and a file held open keeps its name on Windows.
// `closed` is the list it closed.
Counters write_long_names(std::span<const std::string> args, listtools::Console& console,
                          const LookupFactory& lookup, ThreadBudget threads, Options options,
                          listtools::WrittenList& closed)
{
    TextReader filelist = open_input(args[0]);
    TextReader dirlist = open_input(args[1]);
    // A mapped listing that fails to read ends the run from a signal handler, which removes
    // morival.tmp: what standard output holds goes out first.
    Failure unreadable = cannot_read(args[1]);
    listtools::platform::set_mapped_read_failure(unreadable.message, unreadable.code);
    console.flush();
    listtools::RawText listing_bytes = dirlist.raw_text(TextReader::CtrlZ::cut_by_caller);
    Workers workers(threads(listing_bytes.bytes().size()));
    ReadableListing readable = readable_listing(listing_bytes, workers, options.noANSItoASCII);
    warn_of_unusable(readable.unusable, args[1], console);
    options.long_names = readable.long_names;
    std::unique_ptr<Listing> listing = lookup(readable.bytes, workers);
    listtools::ListOutput out(stem);
    // The lookups keep the run's threads busy: a writer's thread beside them measured slower.
    out.writer().write_on_callers_thread();

    long lines = count_reads(filelist);
    listtools::Progress progress(console, line_count_text(lines));
    Counters counters =
        look_up_list(filelist, *listing, workers, options, console, progress, out.writer());
    closed = out.close();
    return counters;
}

int rebuild_long_names(std::span<const std::string> args, listtools::Console& console,
                       const LookupFactory& lookup, ThreadBudget threads)
{
    Options options = read_command_line(args, console);
    listtools::WrittenList written;
    Counters counters = write_long_names(args, console, lookup, threads, options, written);
    if (counters.nofound > 0)
        console.err(not_found_summary(counters.nofound, counters.ncount));
    listtools::replace_result_list(stem, written);
    console.out(final_message);
    return 0;
}

} // namespace

int run(std::span<const std::string> args, listtools::Console& console, const LookupFactory& lookup,
        ThreadBudget threads)
{
    return listtools::run_frame(console, frame,
                                [&] { return rebuild_long_names(args, console, lookup, threads); });
}

int run(std::span<const std::string> args, listtools::Console& console)
{
    return run(args, console, indexed_lookup, threads_for_listing);
}

} // namespace morival
