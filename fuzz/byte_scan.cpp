// The byte scans against their plain loops: the LF or CR search, the backward LF search, the
// CR count, the Ctrl-Z search, the CR LF line scan, the a-z folding and comparison of words and
// the CRC-32C. Input: a byte choosing the limits of the CR LF line scan, a byte choosing where
// the range begins, then the bytes. The range is copied to a buffer of its own size, so that
// any read past its end is reported.
#include "lib/byte_scan.hpp"
#include "fuzz/fuzz_support.hpp"
#include "lib/list_checksum.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::Input in(data, size);
    unsigned char limits = in.byte();
    unsigned char b = in.byte();
    std::string_view all = in.rest();
    all.remove_prefix(b % (all.size() + 1));
    const std::size_t n = all.size();
    auto copy = std::make_unique<char[]>(n);
    all.copy(copy.get(), n);
    const char* p = copy.get();

    require(listtools::find_lf_or_cr(p, n) == listtools::find_lf_or_cr_plain(p, n),
            "find_lf_or_cr finds the first LF or CR");
    require(listtools::find_last_lf(p, n) == listtools::find_last_lf_plain(p, n),
            "find_last_lf finds the last LF");
    require(listtools::count_crs(p, n) == listtools::count_crs_plain(p, n),
            "count_crs counts every CR");
    require(listtools::find_ctrl_z({p, n}) == listtools::find_ctrl_z_plain({p, n}),
            "find_ctrl_z finds the first Ctrl-Z");
    require(listtools::list_checksum(0, p, n) == listtools::list_checksum_plain(0, p, n),
            "the processor's CRC-32C is the plain loop's");

    for (std::size_t k = 0; k + 8 <= n; ++k) {
        std::uint64_t word;
        std::memcpy(&word, p + k, 8);
        std::string folded(p + k, 8);
        for (char& c : folded)
            c = listtools::fold_a_z(c);
        std::uint64_t want;
        std::memcpy(&want, folded.data(), 8);
        require(listtools::fold_a_z_word(word) == want, "fold_a_z_word folds each byte");
        const unsigned char probes[] = {'\n', '\r', ' ', ':', static_cast<unsigned char>(p[k])};
        for (unsigned char x : probes)
            require(listtools::flag_bytes(word, x) == listtools::flag_bytes_plain(word, x),
                    "flag_bytes flags every byte that matches and no other");
        if (k + 64 <= n)
            require(listtools::crs_and_lfs(p + k) == listtools::crs_and_lfs_plain(p + k),
                    "crs_and_lfs finds the CRs and line feeds of a block");
    }
    // The bytes against themselves in the other half: equal, folded, where their plain
    // comparison says so.
    const std::size_t half = n / 2;
    require(listtools::fold_equal_words(p, p + half, half) ==
                listtools::fold_equal({p, half}, {p + half, half}),
            "fold_equal_words agrees with fold_equal");

    // The lines the CR LF line scan takes each end in CR LF, hold no other CR and are shorter
    // than the longest it was given.
    const std::size_t most = 1 + limits % 16;
    const std::size_t longest = 64 + (limits >> 4) * 16;
    std::vector<std::uint32_t> ends(n / 2 + 8);
    std::size_t count = 0;
    std::size_t taken = listtools::crlf_lines_prefix(p, n, ends.data(), count, most, longest);
    require(count <= most, "the CR LF line scan takes no more than asked");
    std::size_t start = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view line(p + start, ends[k] - start);
        require(line.size() >= 2 && line.ends_with("\r\n"), "a line taken ends in CR LF");
        require(line.find('\r') == line.size() - 2 && line.find('\n') == line.size() - 1,
                "a line taken holds no other CR or line feed");
        require(line.size() - 2 < longest, "a line taken is shorter than the longest");
        start = ends[k];
    }
    require(taken == start, "the CR LF line scan takes up to the end of its last line");
    return 0;
}
