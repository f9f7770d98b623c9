#!/usr/bin/env bash
# The setup program as a user meets it, in a fresh Wine prefix: a silent
# install, the program started from where it was installed, an install over
# a running copy that keeps a stored rule, and a silent uninstall that takes
# the files, the shortcut, the Run entry and the settings and keeps the rules;
# then an install into a folder of the user's own, whose files (and the
# maker's other keys) survive the uninstall.
set -euo pipefail
source "$(dirname "$0")/fresh_prefix.sh"
setup="$root/dist/zemla-setup-$version.exe"
[[ -f $setup ]] || { echo "no $setup: run scripts/package.sh first"; exit 1; }

appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
installed="$appdata\\Programs\\Zemla Pop-Ups"
unix_installed=$(winepath -u "$installed" 2>/dev/null)
menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zemla Pop-Ups'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

echo "== silent install, with Start with Windows"
wine "$setup" /S /RUN=1 </dev/null
for f in zemla.exe blip.wav help/index.htm uninstall.exe; do check "installed $f" test -f "$unix_installed/$f"; done
check "Start-menu shortcut" test -f "$menu/Zemla Pop-Ups.lnk"
check "uninstall entry: name" reg_has "$uninstall_key" DisplayName "Zemla Pop-Ups"
check "uninstall entry: version" reg_has "$uninstall_key" DisplayVersion "$version"
check "uninstall entry: publisher" reg_has "$uninstall_key" Publisher "Fendrel"
check "uninstall entry: quoted command" reg_has "$uninstall_key" UninstallString "\"$installed\\uninstall.exe\""
check "uninstall entry: icon" reg_has "$uninstall_key" DisplayIcon "$installed\\zemla.exe"
check "uninstall entry: size" reg_has "$uninstall_key" EstimatedSize "0x"
check "Run entry, quoted" reg_has "$run_key" "Zemla Pop-Ups" "\"$installed\\zemla.exe\""
echo "-- file properties of the installed program"
wine "$probe" version "$installed\\zemla.exe" | tr -d '\r' | sed 's/^/     /'  || true
check "file version $version" sh -c "wine '$probe' version '$installed\\zemla.exe' | tr -d '\r' | grep -qx 'FileVersion=$version'"

echo "== the program starts from where it was installed"
wine "$installed\\zemla.exe" </dev/null >/dev/null 2>&1 &
check "main window shown, from the installed file" wine "$probe" window "$installed\\zemla.exe"

echo "== install again over the running copy; a stored rule stays"
wine reg add 'HKCU\Software\Fendrel\http://kept.example/' /v BlockStatus /t REG_DWORD /d 2 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Zemla Pop-Ups\Sites\kept.example' /v BlockStatus /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine "$setup" /S </dev/null
check "the running copy was ended" wine "$probe" gone
check "program still installed" test -f "$unix_installed/zemla.exe"
check "rule kept over the upgrade" reg_has 'HKCU\Software\Fendrel\http://kept.example/' BlockStatus 0x2
# The program saves its settings as it ends; they must go at uninstall.
check "settings saved by the ended copy" reg_has 'HKCU\Software\Zemla Pop-Ups\Settings' WindowStateMin False

echo "== silent uninstall"
wine "$unix_installed/uninstall.exe" /S </dev/null
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 100); do [[ -e $unix_installed ]] || break; sleep 0.2; done
check "installed folder removed" test ! -e "$unix_installed"
check "shortcut removed" test ! -e "$menu/Zemla Pop-Ups.lnk"
check "Run entry removed" value_gone "$run_key" "Zemla Pop-Ups"
check "settings removed" key_gone 'HKCU\Software\Zemla Pop-Ups\Settings'
check "uninstall entry removed" key_gone "$uninstall_key"
check "rules kept by a silent uninstall" reg_has 'HKCU\Software\Fendrel\http://kept.example/' BlockStatus 0x2
check "site rules kept too" reg_has 'HKCU\Software\Zemla Pop-Ups\Sites\kept.example' BlockStatus 0x1

echo "== install with /D= into a folder the user already keeps files in"
# The uninstaller takes only what the setup wrote: a "help" folder of the
# user's own, and any other file beside the program, stay.
mine='C:\SharedStuff'
unix_mine=$(winepath -u "$mine" 2>/dev/null)
mkdir -p "$unix_mine/help"
echo "my notes" > "$unix_mine/help/notes.txt"
echo "my list" > "$unix_mine/list.txt"
wine reg add 'HKCU\Software\Fendrel\Other Program' /v Keep /d yes /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Fendrel\http://gone.example/' /v BlockStatus /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Fendrel\Log' /v 'http://gone.example/' /d 3 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Fendrel' /v Date /d 13/12/2026 /f >/dev/null 2>&1
wine "$setup" /S "/D=$mine" </dev/null
check "installed beside the user's files" test -f "$unix_mine/zemla.exe"
check "the setup's own help page" test -f "$unix_mine/help/index.htm"
# Asked to take the user's data too: the program's own keys only.
wine "$unix_mine/uninstall.exe" /S /REMOVEDATA </dev/null
for _ in $(seq 100); do [[ -e $unix_mine/zemla.exe || -e $unix_mine/uninstall.exe ]] || break; sleep 0.2; done
for f in zemla.exe blip.wav help/index.htm uninstall.exe; do check "removed $f" test ! -e "$unix_mine/$f"; done
check "the user's help folder kept" test -f "$unix_mine/help/notes.txt"
check "the user's other file kept" test -f "$unix_mine/list.txt"
check "another program's key under the maker's kept" reg_has 'HKCU\Software\Fendrel\Other Program' Keep yes
check "page rules removed when asked" key_gone 'HKCU\Software\Fendrel\http://gone.example/'
check "counts removed when asked" key_gone 'HKCU\Software\Fendrel\Log'
check "counting date removed when asked" value_gone 'HKCU\Software\Fendrel' Date
check "site rules and the record removed when asked" key_gone 'HKCU\Software\Zemla Pop-Ups'
rm -rf "$unix_mine"

echo "== a drive's root is refused"
wine "$setup" /S '/D=C:\' </dev/null || true
check "nothing written at the root" test ! -e "$(winepath -u 'C:\zemla.exe' 2>/dev/null)"

if ((failures)); then echo "$failures install check(s) failed"; exit 1; fi
echo "install test passed"
