#include "morival/list_lookup.hpp"

#include "morival/component_loop.hpp"
#include "morival/messages.hpp"
#include "morival/output_forms.hpp"
#include "morival/workers.hpp"

#include <array>
#include <string>
#include <vector>

namespace morival {

namespace {

// A batch is looked up while the one before it is written and the one after it read. Its text
// is bounded too, so that a list of long lines holds little of it at a time.
constexpr std::size_t batch_lines = 4096;
constexpr std::size_t batch_bytes = 256 * 1024;
constexpr std::size_t kept_capacity = 1024;
constexpr std::size_t lines_per_task = 8;

// What the ordered part of the loop needs of one looked-up line.
struct LookedUp {
    std::string text; // the list line as read
    std::string written;
    bool writes = false; // whether `written` is to be written
    int looked_up = 0;
    std::size_t misses = 0;
    // Under /V: each missing short name and the rebuilt path when it was given up.
    std::vector<std::pair<std::string, std::string>> reports;
};

struct Batch {
    std::vector<LookedUp> lines = std::vector<LookedUp>(batch_lines);
    std::size_t count = 0;
};

void read_batch(listtools::TextReader& filelist, Batch& batch)
{
    batch.count = 0;
    std::size_t bytes = 0;
    while (batch.count < batch_lines && bytes < batch_bytes && !filelist.eof()) {
        LookedUp& line = batch.lines[batch.count++];
        // A long line's room is not kept for the lines that take its place.
        for (std::string* kept : {&line.text, &line.written})
            if (kept->capacity() > kept_capacity)
                std::string().swap(*kept);
        std::string& text = line.text;
        text.clear();
        filelist.read_line(text);
        bytes += text.size();
    }
}

void cut(ListLine& line, const LookedUp& read)
{
    line.text = read.text;
    line.long_path = ":\n";
    for (std::size_t k = 0; k < slot_count; ++k) {
        line.shortnames[k].clear();
        line.longnames[k].clear();
    }
    split_path(line.text, line.shortnames, line.last_slot);
}

void look_up(ListingSearch& reader, const Options& options, ListLine& line, LookedUp& result)
{
    component_loop(reader, options.pro, line);
    result.looked_up = line.looked_up;
    result.misses = line.misses.size();
    result.reports.clear();
    if (options.verbose)
        for (const Miss& miss : line.misses)
            result.reports.emplace_back(line.shortnames[miss.slot],
                                        line.long_path.substr(0, miss.path_length));
    result.writes = output_line(options, line, result.written);
}

} // namespace

Counters look_up_list(listtools::TextReader& filelist, const Listing& listing, Workers& workers,
                      const Options& options, listtools::Console& console,
                      listtools::Progress& progress, listtools::TextWriter& out)
{
    // A listing whose readers cannot search side by side gets a batch as one task.
    std::size_t task_lines = listing.side_by_side() ? lines_per_task : batch_lines;
    std::vector<std::unique_ptr<ListingSearch>> readers;
    std::vector<std::vector<ListLine>> scratch(workers.most(),
                                               std::vector<ListLine>(lines_per_task));
    std::vector<std::vector<std::string_view>> names_of(workers.most());
    for (unsigned k = 0; k < workers.most(); ++k)
        readers.push_back(listing.reader());
    std::array<Batch, 2> batches;
    // Whatever happens, no task is left running on a batch when the batches go.
    struct TasksDoneBeforeReturn {
        Workers& workers;
        ~TasksDoneBeforeReturn()
        {
            try {
                workers.wait();
            } catch (...) {
                // The failure that ends the run is already on its way.
            }
        }
    } tasks_done{workers};

    auto start = [&](Batch& batch) {
        std::size_t tasks = (batch.count + task_lines - 1) / task_lines;
        workers.start(tasks, [&](std::size_t task, unsigned worker) {
            std::size_t end = std::min(batch.count, (task + 1) * task_lines);
            for (std::size_t first = task * task_lines; first < end; first += lines_per_task) {
                // The lines of a group are cut first, so that the reader can fetch ahead what
                // all their entry searches need before it waits on the first.
                std::size_t count = std::min(lines_per_task, end - first);
                std::vector<ListLine>& lines = scratch[worker];
                std::vector<std::string_view>& names = names_of[worker];
                names.clear();
                for (std::size_t k = 0; k < count; ++k) {
                    cut(lines[k], batch.lines[first + k]);
                    for (int s = 0; s <= lines[k].last_slot && !lines[k].shortnames[s].empty(); ++s)
                        names.push_back(lines[k].shortnames[s]);
                }
                readers[worker]->fetch_ahead_for(names);
                for (std::size_t k = 0; k < count; ++k)
                    look_up(*readers[worker], options, lines[k], batch.lines[first + k]);
            }
        });
    };

    Counters counters;
    long currentline = 0;
    auto emit = [&](Batch& batch) {
        for (std::size_t k = 0; k < batch.count; ++k) {
            LookedUp& line = batch.lines[k];
            counters.ncount += line.looked_up;
            for (std::size_t m = 0; m < line.misses; ++m) {
                ++counters.nofound;
                if (options.verbose)
                    console.out(not_found_report(line.reports[m].first, currentline + 1,
                                                 counters.nofound, line.text,
                                                 line.reports[m].second));
            }
            if (line.writes)
                out.write(line.written);
            ++currentline;
            progress.advance(currentline);
        }
    };

    std::size_t current = 0;
    read_batch(filelist, batches[current]);
    start(batches[current]);
    while (batches[current].count > 0) {
        Batch& next = batches[1 - current];
        read_batch(filelist, next);
        workers.wait();
        start(next);
        emit(batches[current]);
        current = 1 - current;
    }
    workers.wait();
    progress.finish(currentline);
    return counters;
}

} // namespace morival
