#pragma once

#include <string>

namespace listtools {

// Removes the drive part of a path in place: everything up to and including the first ":\",
// then, when no ":\" is left but a colon is, everything up to and including that colon.
// C:\A\B and C:A\B both become A\B; a line feed at the end stays.
void no_drive(std::string& path);

} // namespace listtools
