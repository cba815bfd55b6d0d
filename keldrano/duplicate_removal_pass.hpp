#pragma once

#include "lib/list_output.hpp"

#include <cstdint>

namespace keldrano {

// The second pass: keldrano.lst without its repeated lines (see remove_repeated_lines), put in
// its place. Throws the failures of a run.
void duplicate_removal_pass();

// The same pass in the sequence of a run: keldrano.lst must be `written`, the file the pass
// before put there with `lines` line feeds. Returns the file this pass put there.
listtools::WrittenList duplicate_removal_pass_after(const listtools::WrittenList& written,
                                                    std::uint64_t lines);

} // namespace keldrano
