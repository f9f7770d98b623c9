#!/usr/bin/env bash
# A helper DLL as the browser's loader sees it, for a build that cannot run
# here (32-bit programs do not run on these machines): its PE format, that
# it is a DLL, its exports by their plain names, and imports of system DLLs
# only (the C++ runtime linked in, nothing to ship beside it).
# check_pe.sh DLL FORMAT   (FORMAT: pei-i386 or pei-x86-64)
set -euo pipefail
dll=$1 format=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $dll ]] || fail "$dll not built (bash scripts/build.sh win32)"
headers=$(objdump -p "$dll")
grep -q "file format $format" <<<"$headers" || fail "not $format: $(grep 'file format' <<<"$headers")"
grep -Eq 'Characteristics .*' <<<"$headers" && grep -q 'DLL' <<<"$headers" || fail "not a DLL"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers")
for name in DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer DllInstall; do
  grep -Eq "\] $name\$" <<<"$exports" || fail "export $name missing or decorated: $exports"
done
count=$(grep -Ec '^\s*\[ *[0-9]+\]' <<<"$exports")
[[ $count == 5 ]] || fail "exports other than the five: $exports"
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
allowed='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|comctl32|version|winmm|msvcrt|uxtheme|shlwapi|api-ms-win-.*)\.dll$'
while read -r name; do
  [[ -z $name ]] && continue
  [[ $name =~ $allowed ]] || fail "imports $name, which a browser's process does not have"
done <<<"$imports"
echo "ok: $dll ($format), exports: 5, imports: $(tr '\n' ' ' <<<"$imports")"
