#!/usr/bin/env bash
# Every C++ source of the repository is as clang-format (Debian's, with the repository's
# .clang-format) would write it.
set -euo pipefail
cd "$(dirname "$0")/../.."

git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
echo "clang-format: $(git ls-files '*.cpp' '*.hpp' | wc -l) files formatted"
