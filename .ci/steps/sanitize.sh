#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer and warnings
# as errors, in a build directory of its own: any report aborts its test, which then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The fault tests preload a shim of their own into the tools, ahead of the sanitizer runtime.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:verify_asan_link_order=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# The generated lookup cases run several times slower here; the plain suite runs the full count.
export DIFFERENTIAL_CASES=2000

cmake -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLISTTOOLS_SANITIZE=ON -DLISTTOOLS_WERROR=ON
cmake --build build-sanitize -j
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
