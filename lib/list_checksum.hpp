// The checksum a pass takes of the list it writes, so that a later pass can tell that the list
// it reads is still byte for byte what was written. CRC-32C: the same for any split of the bytes
// into pieces, and the processor's own instruction makes it cost little beside the write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace listtools {

// The checksum of the bytes before, carried on over `n` more.
std::uint32_t list_checksum(std::uint32_t before, const char* data, std::size_t n);

// The plain version, a byte at a time: the reference for the fast one.
std::uint32_t list_checksum_plain(std::uint32_t before, const char* data, std::size_t n);

} // namespace listtools
