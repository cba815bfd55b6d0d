#!/usr/bin/env bash
# The Windows release: the ZIP made by cpack from the windows preset holds the three stripped
# programs, the documents with CR LF line ends (README.txt the guide for cmd users) and the
# bundled example, and one job of each tool run on that example from it under wine writes the
# same list as the Linux program of the test command's build. After the test command both builds
# are there already (the dev build cross-compiles into build-windows); on their own, the three
# Linux programs and the Windows build are made here.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

cmake --preset dev
cmake --build --preset dev -j"$(nproc)" --target morival keldrano vestruma
cmake --preset windows
cmake --build --preset windows -j"$(nproc)"
rm -f build-windows/listtools-*.zip
cpack --preset windows
zip=$(echo "$repo"/build-windows/listtools-*-win64.zip)

work=$(mktemp -d)
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

cd "$work"
cmake -E tar xf "$zip"
folder=$(basename "$zip" .zip)
expected="LICENSE.txt
README.txt
examples
keldrano.exe
keldrano.txt
morival.exe
morival.txt
vestruma.exe
vestruma.txt"
diff <(echo "$expected") <(ls "$folder" | sort)
for example in shortnames.txt DIR_List.txt DIR_List_NT.txt; do
  cmp "$repo/examples/$example" "$folder/examples/$example"
done
diff <(printf '%s\n' DIR_List.txt DIR_List_NT.txt shortnames.txt) <(ls "$folder/examples" | LC_ALL=C sort)
grep -q 'chcp 850' "$folder/README.txt"
grep -qF "$folder\\examples" "$folder/README.txt"
if grep -q '@\|^#\|`' "$folder/README.txt"; then
  echo "README.txt is not the plain guide for cmd"
  exit 1
fi
for exe in "$folder"/*.exe; do
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then
    echo "$exe is not stripped"
    exit 1
  fi
done
for text in "$folder"/*.txt "$folder"/examples/*.txt; do
  if grep -q $'[^\r]$' "$text"; then
    echo "$text has a line without CR LF"
    exit 1
  fi
done

# The first start of a prefix sets it up, detached from our pipes (see cmake/windows_build.cmake).
mkdir -p "$WINEPREFIX"
"$wineserver" -p120 </dev/null >/dev/null 2>&1
timeout 240 "$wine" wineboot -i </dev/null >/dev/null 2>&1

# The worked batch job of the README, once with the Linux programs and once from the ZIP.
linux=$repo/build
mkdir linux windows
cp "$repo"/examples/shortnames.txt "$repo"/examples/DIR_List.txt linux/
cp "$folder"/examples/shortnames.txt "$folder"/examples/DIR_List.txt windows/
(cd linux &&
  "$linux"/morival/morival shortnames.txt DIR_List.txt &&
  "$linux"/keldrano/keldrano morival.lst /nodoubleC /m &&
  "$linux"/vestruma/vestruma 'copy ' keldrano.lst ' D:\Backup') >/dev/null 2>&1
(cd windows &&
  "$wine" "../$folder/morival.exe" shortnames.txt DIR_List.txt &&
  "$wine" "../$folder/keldrano.exe" morival.lst /nodoubleC /m &&
  "$wine" "../$folder/vestruma.exe" 'copy ' keldrano.lst ' D:\Backup') >/dev/null 2>&1
for list in morival.lst keldrano.lst vestruma.lst; do
  cmp linux/$list windows/$list
done
# The same drive listed by Windows gives the same long names.
cp "$folder"/examples/DIR_List_NT.txt windows/
(cd windows && "$wine" "../$folder/morival.exe" shortnames.txt DIR_List_NT.txt) >/dev/null 2>&1
cmp linux/morival.lst windows/morival.lst
LC_ALL=C grep -q '^copy "My Documents\\Lettre .* D:\\Backup'$'\r''$' windows/vestruma.lst
echo "$(basename "$zip"): stripped programs, CR LF documents, the batch job agrees under wine, the NT listing too"
