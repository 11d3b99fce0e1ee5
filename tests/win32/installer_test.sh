# The Windows installer (CPack NSIS) in a fresh Wine prefix: a silent install puts velkor.exe and
# its catalogs into Program Files with a Start-menu entry; the installed editor starts (and, with
# no Java runtime there, shows the box that names the Java version it needs); a silent uninstall
# leaves neither the folder nor the entry. Also the zip: the executable, catalogs and README.
source "$(dirname "$0")/lib.sh"

[[ -f $W32_BUILD/CPackConfig.cmake ]] || { echo "SKIP: no CPack configuration in $W32_BUILD"; exit 77; }
cpack --config "$W32_BUILD/CPackConfig.cmake" -B "$PWD/pkg" >cpack.log 2>&1 ||
  { cat cpack.log; fail "cpack"; finish; }
installer=$(ls pkg/velkor-*-win*.exe)
zip=$(ls pkg/velkor-*-win*.zip)

case_ "zip"
listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
expect_eq "zip entries" "README.md itemData/ itemData/Arm.txt itemData/BackPack.txt itemData/Body.txt itemData/Computer.txt itemData/Grip.txt itemData/Leg.txt itemData/Shoulder.txt itemData/item.txt velkor.exe " "$listing"

# A prefix of this test's own, its wineserver ended with the test.
export WINEPREFIX=$PWD/prefix
trap 'wineserver -k 2>/dev/null' EXIT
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
