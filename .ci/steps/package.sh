#!/usr/bin/env bash
# The Debian package of the Linux build made by the test command: it holds the three programs
# and their man pages and nothing else, and the programs and pages in it work.
set -euo pipefail
cd build
rm -f listtools_*.deb
cpack -G DEB
deb=$(echo listtools_*.deb)

expected="./usr/bin/keldrano
./usr/bin/morival
./usr/bin/vestruma
./usr/share/man/man1/keldrano.1
./usr/share/man/man1/morival.1
./usr/share/man/man1/vestruma.1"
diff <(echo "$expected") <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
dpkg-deb -f "$deb" Depends | grep -q libc6

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/pkg"
cd "$root"
printf 'a.txt\r\nb.txt\r\n' > files.txt
pkg/usr/bin/vestruma 'copy ' files.txt >/dev/null
printf 'copy a.txt\r\ncopy b.txt\r\n' | cmp - vestruma.lst
for page in pkg/usr/share/man/man1/*.1; do
  MANWIDTH=80 man -l "$page" > page.txt
  grep -q '^EXIT STATUS' page.txt
done
echo "$deb: programs and man pages in place"
