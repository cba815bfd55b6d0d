// Code-page conversion between DOS code page 850 ("ASCII") and Windows-1252 ("ANSI").
#pragma once

#include <array>
#include <string>

namespace listtools {

// Entry b is the Windows-1252 byte for the code page 850 byte b.
extern const std::array<unsigned char, 256> ASCII_table;
// Entry b is the code page 850 byte for the Windows-1252 byte b.
extern const std::array<unsigned char, 256> ANSI_table;

// Both convert every byte of the line in place; the length never changes.
void ASCII_to_ANSI(std::string& s);
void ANSI_to_ASCII(std::string& s);

} // namespace listtools
