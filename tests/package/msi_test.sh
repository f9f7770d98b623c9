#!/usr/bin/env bash
# The Windows Installer package as an administrator deploys it, in a fresh
# Wine prefix: a silent per-machine install (Program Files, the all-users
# Start menu, the machine's quoted Run entry), the program started from
# there, a major upgrade to a newer build that leaves one product behind,
# and a silent removal that leaves nothing.
set -euo pipefail
source "$(dirname "$0")/fresh_prefix.sh"
msi="$root/dist/zemla-$version.msi"
[[ -f $msi ]] || { echo "no $msi: run scripts/package.sh first"; exit 1; }

# A newer build of the same files, for the upgrade.
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
(cd "$root/build/win/stage" && wixl -a x64 -D "Version=$next" -D Stage=. "$root/package/zemla.wxs" \
  -o "$work/next.msi" 2>/dev/null)

# The products Windows Installer lists as installed, by name.
products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    grep -c 'DisplayName.*Zemla Pop-Ups' || true
}
installed_version() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    grep -A20 'DisplayName.*Zemla Pop-Ups' | grep -q "DisplayVersion.*$1"
}

programs=$(wine cmd /c 'echo %ProgramFiles%' 2>/dev/null | tr -d '\r')
folder="$programs\\Zemla Pop-Ups"
unix_folder=$(winepath -u "$folder" 2>/dev/null)
menu=$(winepath -u "$(wine cmd /c 'echo %ProgramData%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
user_menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)

echo "== silent per-machine install"
wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null
for f in zemla.exe blip.wav help/index.htm; do check "installed $f" test -f "$unix_folder/$f"; done
# Per machine: the package says so, and Windows then puts the shortcut in
# the all-users Start menu. Wine 8's installer puts it in the installing
# user's Start menu even so; either place shows it was made.
check "a per-machine package (ALLUSERS=1)" sh -c "msiinfo export '$msi' Property | tr -d '\r' | grep -qx 'ALLUSERS.1'"
check "Start-menu shortcut" test -f "$menu/Zemla Pop-Ups.lnk" -o -f "$user_menu/Zemla Pop-Ups.lnk"
check "the machine's Run entry, quoted" reg_has "$run_key" "Zemla Pop-Ups" "\"$folder\\zemla.exe\""
check "one product, version $version" test "$(products)" = 1
# The helper for both kinds of tab, each in its own view of the registry
# (a 64-bit Windows shows 32-bit programs HKLM\Software\Wow6432Node).
clsid='{D028B4F8-F87C-4181-AD12-CECFD4F37B90}'
bho_list='Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
programs32=$(wine cmd /c 'echo %ProgramFiles(x86)%' 2>/dev/null | tr -d '\r')
for view in "Software" "Software\Wow6432Node"; do
  if [[ $view == Software ]]; then dll="$folder\zemla_helper.dll"; else dll="$programs32\Zemla Pop-Ups\zemla_helper.dll"; fi
  check "helper file for $view" test -f "$(winepath -u "$dll" 2>/dev/null)"
  check "helper class in $view" reg_has "HKLM\\$view\Classes\CLSID\\$clsid\InprocServer32" "ThreadingModel" "Apartment"
  check "helper class's path in $view" sh -c "wine reg query 'HKLM\\$view\Classes\CLSID\\$clsid\InprocServer32' /ve 2>/dev/null | tr -d '\r' | grep -qiF -- '$dll'"
  check "browser's list in $view, not Explorer's" reg_has "HKLM\\$view\\$bho_list\\$clsid" "NoExplorer" "0x1"
done

echo "== the program starts from Program Files"
wine "$folder\\zemla.exe" </dev/null >/dev/null 2>&1 &
check "main window shown, from the installed file" wine "$probe" window "$folder\\zemla.exe"
wine taskkill /f /im zemla.exe >/dev/null 2>&1 || true
wine "$probe" gone >/dev/null 2>&1 || true

echo "== major upgrade to $next"
wine msiexec /i "$(winepath -w "$work/next.msi")" /qn </dev/null
check "still installed" test -f "$unix_folder/zemla.exe"
check "one product after the upgrade" test "$(products)" = 1
check "the newer version is the one listed" installed_version "$next"

echo "== silent removal"
wine msiexec /x "$(winepath -w "$work/next.msi")" /qn </dev/null
check "folder removed" test ! -e "$unix_folder"
check "shortcut removed" test ! -e "$menu/Zemla Pop-Ups.lnk" -a ! -e "$user_menu/Zemla Pop-Ups.lnk"
check "Run entry removed" value_gone "$run_key" "Zemla Pop-Ups"
check "no product listed" test "$(products)" = 0
for view in "Software" "Software\Wow6432Node"; do
  check "helper class removed from $view" key_gone "HKLM\\$view\Classes\CLSID\\$clsid"
  check "helper gone from the browser's list in $view" key_gone "HKLM\\$view\\$bho_list\\$clsid"
done

if ((failures)); then echo "$failures MSI check(s) failed"; exit 1; fi
echo "MSI test passed"
