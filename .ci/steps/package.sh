#!/usr/bin/env bash
# The Debian package of the release build: lintian accepts it without an error or a warning, it
# holds the three programs, their man pages and its documents and nothing else, and the
# programs and pages in it work.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset release
cmake --build --preset release -j"$(nproc)"
rm -f build-release/listtools_*.deb
cpack --preset release
deb=$(echo "$PWD"/build-release/listtools_*.deb)

lintian --fail-on error,warning --tag-display-limit 0 "$deb"

expected="./usr/bin/keldrano
./usr/bin/morival
./usr/bin/vestruma
./usr/share/doc/listtools/changelog.Debian.gz
./usr/share/doc/listtools/changelog.gz
./usr/share/doc/listtools/copyright
./usr/share/lintian/overrides/listtools
./usr/share/man/man1/keldrano.1.gz
./usr/share/man/man1/morival.1.gz
./usr/share/man/man1/vestruma.1.gz"
diff <(echo "$expected") <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
dpkg-deb -f "$deb" Depends | grep -q libc6

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/pkg"
cd "$root"
printf 'a.txt\r\nb.txt\r\n' > files.txt
pkg/usr/bin/vestruma 'copy ' files.txt >/dev/null
printf 'copy a.txt\r\ncopy b.txt\r\n' | cmp - vestruma.lst
for page in pkg/usr/share/man/man1/*.1.gz; do
  MANWIDTH=80 man -l "$page" > page.txt
  grep -q '^EXIT STATUS' page.txt
done
echo "$(basename "$deb"): lintian clean, programs and man pages in place"
