#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer and warnings
# as errors, in a build directory of its own: any report aborts its test, which then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The sanitizer options and the smaller count of generated lookup cases (they run several times
# slower here) are the test preset's; verify_asan_link_order=0 there because the fault tests
# preload a shim of their own ahead of the sanitizer runtime.
cmake --preset sanitize
cmake --build --preset sanitize -j"$(nproc)"
ctest --preset sanitize -j"$(nproc)"
