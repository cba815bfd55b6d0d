#pragma once

#include "lib/console.hpp"
#include "lib/progress.hpp"
#include "lib/text_reader.hpp"
#include "lib/text_writer.hpp"
#include "morival/command_line.hpp"
#include "morival/listing_lookup.hpp"

namespace morival {

// The per-line loop: every read of the short-name list, the one that finds its end included,
// is cut into components, looked up in the listing and written to `out` in the chosen form, in
// the order of the list, while the progress counter advances. The lines are looked up in
// batches on the threads of `workers`, as many as the listing's size calls for; what they give
// is counted and reported in list order, so every byte comes out as it would from one line
// after another. Under /V every component not found is reported on standard output.
Counters look_up_list(listtools::TextReader& filelist, const Listing& listing, Workers& workers,
                      const Options& options, listtools::Console& console,
                      listtools::Progress& progress, listtools::TextWriter& out);

} // namespace morival
