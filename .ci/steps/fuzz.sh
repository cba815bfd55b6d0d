#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs each from its seed corpus for a few seconds.
# A crash, a hang, a sanitizer report or a broken property fails the step and shows the input. New
# inputs and findings go to a scratch directory, never into the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-5}
build=build-fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir "$work/$target"
  dict=()
  [ -e "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  # An input that takes more than ten seconds hangs: a finding like any other.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$work/$target-" "${dict[@]}" "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -E '^#[0-9]+' "$work/$target.log" | tail -1)"
  else
    echo "fuzz_$target FAILED:"
    tail -n 60 "$work/$target.log"
    for input in "$work/$target"-*; do
      [ -e "$input" ] || continue
      echo "input $(basename "$input"):"
      od -A d -c "$input" | head -n 40
    done
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}"
  exit 1
fi
