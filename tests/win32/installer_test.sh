# The Windows packages (CPack NSIS and zip) of the win64 build, which carry both executables.
# The zip: velkor.exe (64-bit), velkor32.exe, the catalogs and the README. The installer in fresh
# Wine prefixes: a silent install puts the executable of the system's width in place as
# velkor.exe (the 64-bit one in a 64-bit prefix, the 32-bit one in a 32-bit prefix) with its
# catalogs into Program Files and a Start-menu entry; the installed editor starts (and, with no
# Java runtime there, shows the box that names the Java version it needs); a silent uninstall leaves
# neither the folder nor the entry.
source "$(dirname "$0")/lib.sh"

if ((W32_BITS != 64)); then
  echo "skipped: the Windows packages are made by the win64 build"
  exit 77
fi
[[ -f $W32_BUILD/CPackConfig.cmake ]] || { echo "SKIP: no CPack configuration in $W32_BUILD"; exit 77; }
cpack --config "$W32_BUILD/CPackConfig.cmake" -B "$PWD/pkg" >cpack.log 2>&1 ||
  { cat cpack.log; fail "cpack"; finish; }
installer=$(ls pkg/velkor-*-windows.exe)
zip=$(ls pkg/velkor-*-windows.zip)

case_ "zip"
listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
expect_eq "zip entries" "README.md itemData/ itemData/Arm.txt itemData/BackPack.txt itemData/Body.txt itemData/Computer.txt itemData/Grip.txt itemData/Leg.txt itemData/Shoulder.txt itemData/item.txt velkor.exe velkor32.exe " "$listing"
for entry in velkor.exe:8664 velkor32.exe:014c; do
  unzip -p "$zip" "*/${entry%%:*}" >zipped.exe
  expect_eq "machine of ${entry%%:*}" "${entry#*:}" "$(w32_machine zipped.exe)"
done

# Prefixes of this test's own, their wineservers ended with the test.
trap 'WINEPREFIX=$PWD/prefix32 wineserver -k 2>/dev/null; WINEPREFIX=$PWD/prefix wineserver -k 2>/dev/null' EXIT

case_ "silent install on a 32-bit system"
# Only the system's width decides: no runtime or registry entry is looked at.
in32() { WINEPREFIX=$PWD/prefix32 WINEARCH=win32 "$@"; }
in32 env LC_ALL=ja_JP.UTF-8 wineboot -i >wineboot32.log 2>&1 || fail "wineboot: $(tail -3 wineboot32.log)"
in32 wine_ "$installer" /S >install32.log 2>&1 || fail "installer: status $?"
dir32="$PWD/prefix32/drive_c/Program Files/Velkor"
expect_eq "installed executables" "Uninstall.exe velkor.exe" "$(cd "$dir32" && ls -- *.exe | tr '\n' ' ' | sed 's/ $//')"
expect_eq "machine of velkor.exe" 014c "$(w32_machine "$dir32/velkor.exe")"
in32 wineserver -k 2>/dev/null

export WINEPREFIX=$PWD/prefix
env LC_ALL=ja_JP.UTF-8 wineboot -i >wineboot.log 2>&1 || fail "wineboot: $(tail -3 wineboot.log)"
drive=$WINEPREFIX/drive_c
instdir="$drive/Program Files/Velkor"
entries() { find "$drive" -iname 'Velkor.lnk' 2>/dev/null; }

case_ "silent install"
wine_ "$installer" /S >install.log 2>&1 || fail "installer: status $?"
[[ -f $instdir/velkor.exe ]] || fail "no velkor.exe in $instdir: $(ls "$drive/Program Files")"
for c in Arm BackPack Body Computer Grip Leg Shoulder item; do
  [[ -f $instdir/itemData/$c.txt ]] || fail "no catalog $c in the install folder"
done
[[ -f $instdir/Uninstall.exe ]] || fail "no uninstaller"
expect_eq "installed executables" "Uninstall.exe velkor.exe" "$(cd "$instdir" && ls -- *.exe | tr '\n' ' ' | sed 's/ $//')"
expect_eq "machine of velkor.exe" 8664 "$(w32_machine "$instdir/velkor.exe")"
[[ -n $(entries) ]] || fail "no Start-menu entry"
"$W32_OBJDUMP" -p "$instdir/velkor.exe" | grep -q 'Entry: ID: 0x000018,' || fail "no manifest in the installed exe"

case_ "the installed editor starts"
w32_run "$instdir/velkor.exe"
expect_outcome 0xFFFFFFFF 'This program needs Java 8 or later.
No Java runtime was found.'

case_ "silent uninstall"
# _? keeps the uninstaller in place and makes it finish before it returns. It takes the rest of
# the command line as it stands (no quotes), so the line is handed over raw, through winrun.
printf '"C:\\Program Files\\Velkor\\Uninstall.exe" /S _?=C:\\Program Files\\Velkor' >uninstall.cmd
wine_ "$W32_WINRUN" "$(winpath uninstall.cmd)" >uninstall.log 2>&1
expect_eq "uninstaller" "exit=0x00000000" "$(grep '^exit=' uninstall.log | tr -d '\r')"
rm -f "$instdir/Uninstall.exe"
rmdir "$instdir" 2>/dev/null || fail "the install folder still holds $(ls -A "$instdir" 2>&1)"
[[ -z $(entries) ]] || fail "the Start-menu entry is left: $(entries)"
wine_ reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velkor' >/dev/null 2>&1 &&
  fail "the uninstall registry entry is left"

finish
