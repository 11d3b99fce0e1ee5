# The Windows packages (CPack NSIS and zip) of the win64 build, which carry both executables.
# The zip: velkor.exe (64-bit), velkor32.exe, the catalogs, LICENSE.txt and a CRLF README.txt.
# Icons of 16, 32, 48 and 256 (PNG) in both executables and the installer, which has a version
# resource. The installer in fresh Wine prefixes: its first page is in the system's language
# (Japanese or English) and no licence page; a silent install for all users puts the executable
# of the system's width in place as velkor.exe (on a 64-bit system velkor32.exe beside it) with
# its catalogs and licence into Program Files, a Start-menu entry, the uninstall entry in the
# program's own registry view and "Open with" for .sav; one for the current user writes only
# the user's folders and hive; the installed editor starts (with no Java runtime there, it
# shows the box that names the Java version it needs); a silent uninstall leaves no file and no
# key in either view.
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
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$W32_BUILD/CPackConfig.cmake")

case_ "zip"
listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
expect_eq "zip entries" "LICENSE.txt README.txt itemData/ itemData/Arm.txt itemData/BackPack.txt itemData/Body.txt itemData/Computer.txt itemData/Grip.txt itemData/Leg.txt itemData/Shoulder.txt itemData/item.txt velkor.exe velkor32.exe " "$listing"
for entry in velkor.exe:8664 velkor32.exe:014c; do
  unzip -p "$zip" "*/${entry%%:*}" >zipped.exe
  expect_eq "machine of ${entry%%:*}" "${entry#*:}" "$(w32_machine zipped.exe)"
done
unzip -p "$zip" '*/README.txt' >README.txt
unzip -p "$zip" '*/LICENSE.txt' >LICENSE.txt
for txt in README.txt LICENSE.txt; do
  expect_eq "lines of $txt without CRLF" 0 "$(grep -c $'[^\r]$\|^$' "$txt")"
done
grep -q 'Permission is hereby granted, free of charge' LICENSE.txt && grep -q 'the Kestrel authors' LICENSE.txt ||
  fail "LICENSE.txt is not the MIT licence"
for command in --dump --set --diff --check velkor32.exe velkor.log; do
  grep -q -- "$command" README.txt || fail "README.txt does not name $command"
done

case_ "icons and version resources"
unzip -p "$zip" '*/velkor32.exe' >velkor32.exe
unzip -p "$zip" '*/velkor.exe' >velkor.exe
resources() { python3 "$W32_SOURCE/tests/win32/pe_resources.py" "$1"; }
for exe in velkor.exe velkor32.exe "$installer"; do
  expect_eq "icons of $(basename "$exe")" "16x16 bmp 256x256 png 32x32 bmp 48x48 bmp version" \
    "$(resources "$exe" | grep -v -e '^dialog' -e '^level' | sort | tr '\n' ' ' | sed 's/ $//')"
done

case_ "no administrator rights asked for"
# The highest level the user has: a user without administrator rights is not asked for them
# (and gets the per-user install), an administrator is asked once. The editors ask for none.
expect_eq "installer's execution level" "level highestAvailable" "$(resources "$installer" | grep '^level')"
for exe in velkor.exe velkor32.exe; do
  expect_eq "execution level of $exe" "level asInvoker" "$(resources "$exe" | grep '^level')"
done

case_ "no licence page"
# The installer carries the dialogs of the pages it shows: 103 is the directory page's, 102 the
# licence page's.
dialogs=$(resources "$installer" | sed -n 's/^dialog //p' | tr '\n' ' ')
[[ " $dialogs" == *" 103 "* && " $dialogs" != *" 102 "* ]] || fail "the installer's dialogs: $dialogs"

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
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velkor'
# reg_value VIEW KEY NAME: the value's data as reg query prints it, empty when there is none.
reg_value() {
  wine_ reg query "$2" /v "$3" "/reg:$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$3 *REG_[A-Z_]* *//p"
}
# reg_default VIEW KEY: the key's default value, empty when it is not set.
reg_default() {
  LC_ALL=C wine reg query "$2" /ve "/reg:$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_[A-Z_]* *//p' | grep -vx '(value not set)'
}
reg_has() { wine_ reg query "$2" "/reg:$1" >/dev/null 2>&1; }
# Every key the installer writes, in both views of both hives: none may be left.
keys=("$uninstall_key" 'Software\Classes\Applications\velkor.exe' 'Software\Classes\Velkor.sav'
  'Software\Classes\.sav')
expect_no_keys() {
  local hive key view
  for hive in HKLM HKCU; do
    for key in "${keys[@]}"; do
      for view in 64 32; do
        ! reg_has $view "$hive\\$key" || fail "$1: $hive\\$key is left in the $view-bit view"
      done
    done
  done
}

case_ "the installer's pages follow the system's language"
# Started without /S, it shows its first page; its window title is the setup caption of the
# language it chose.
for lang in ja_JP.UTF-8:'Velkor セットアップ' en_US.UTF-8:'Velkor Setup'; do
  env LC_ALL=${lang%%:*} wine "$installer" >pages.log 2>&1 &
  pid=$!
  title= deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)) && [[ -z $title ]]; do
    for w in $(xdotool search --all --onlyvisible --name 'Velkor' 2>/dev/null); do
      title=$(xdotool getwindowname "$w" 2>/dev/null | sed 's/ *$//')
      [[ $title == Velkor* ]] && break
      title=
    done
    sleep 0.2
  done
  expect_eq "window title (${lang%%:*})" "${lang#*:}" "$title"
  kill "$pid" 2>/dev/null
  wineserver -k 2>/dev/null
  wait "$pid" 2>/dev/null
done
[[ ! -e $instdir ]] || fail "the cancelled installer left $instdir"

case_ "an install over 1.0.0 removes what its installer left"
# The default installer of 1.0.0 wrote its entry (named as ours) in the 32-bit view, a vendor key
# and a Start-menu folder of two shortcuts, as below: for all users (its uninstaller still in its
# folder, which must be run and waited for) and for one user (its folder deleted by hand: only
# the leftovers go). The rest of each folder, a file of the user's, stays.
old_key=$uninstall_key
old_vendor='Software\Kestrel project'
old_dir="$drive/Program Files (x86)/Velkor 1.0"
mkdir -p "$old_dir" && cp "$W32_OLD_UNINSTALLER" "$old_dir/Uninstall.exe"
all_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
user_menu="$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
for plant in 'HKLM|C:\Program Files (x86)\Velkor 1.0|Velkor' "HKCU|C:\\Velkor gone|Velkor"; do
  IFS='|' read -r hive folder menu <<<"$plant"
  for value in "DisplayIcon|$folder\\velkor.exe" "DisplayName|Velkor" "DisplayVersion|1.0.0" \
    "NoModify|1" "NoRepair|1" "Publisher|Kestrel project" "StartMenu|$menu" \
    "UninstallString|\"$folder\\Uninstall.exe\""; do
    wine_ reg add "$hive\\$old_key" /v "${value%%|*}" /d "${value#*|}" /f /reg:32 >/dev/null 2>&1
  done
  wine_ reg add "$hive\\$old_vendor\\Velkor" /ve /d "$folder" /f /reg:32 >/dev/null 2>&1
  wine_ reg add "$hive\\$old_vendor\\Velkor" /v 'Start Menu Folder' /d "$menu" /f /reg:32 >/dev/null 2>&1
  reg_has 32 "$hive\\$old_key" || fail "the old entry could not be planted in $hive"
done
for menu in "$all_menu/Velkor" "$user_menu/Velkor"; do
  mkdir -p "$menu" && touch "$menu/Velkor.lnk" "$menu/Uninstall.lnk"
done
touch "$user_menu/Velkor/notes.txt"
# The silent install for all users, checked in the next case.
wine_ "$installer" /S >install.log 2>&1 || fail "installer: status $?"
expect_eq "the old uninstaller's command line" \
  '"C:\Program Files (x86)\Velkor 1.0\Uninstall.exe" /S _?=C:\Program Files (x86)\Velkor 1.0' \
  "$(cat "$old_dir/uninstalled.txt" 2>/dev/null)"
expect_eq "left in the old folder" "uninstalled.txt" "$(ls -A "$old_dir")"
for hive in HKLM HKCU; do
  for view in 32 64; do
    [[ $hive$view == HKLM64 ]] || ! reg_has $view "$hive\\$old_key" ||
      fail "the old entry is left in $hive ($view-bit view)"
    ! reg_has $view "$hive\\$old_vendor" || fail "the old vendor key is left in $hive ($view-bit view)"
  done
done
[[ ! -e $all_menu/Velkor ]] || fail "the all-users Start-menu folder is left: $(ls -A "$all_menu/Velkor")"
expect_eq "left in the user's Start-menu folder" "notes.txt" "$(ls -A "$user_menu/Velkor")"
expect_eq "Start-menu entries" "$all_menu/Velkor.lnk" "$(entries)"
rm -r "$old_dir" "$user_menu/Velkor"

case_ "silent install for all users"
[[ -f $instdir/velkor.exe ]] || fail "no velkor.exe in $instdir: $(ls "$drive/Program Files")"
for c in Arm BackPack Body Computer Grip Leg Shoulder item; do
  [[ -f $instdir/itemData/$c.txt ]] || fail "no catalog $c in the install folder"
done
[[ -f $instdir/LICENSE.txt && -f $instdir/README.txt ]] || fail "no LICENSE.txt or README.txt in the install folder"
expect_eq "installed executables" "Uninstall.exe velkor.exe velkor32.exe" "$(cd "$instdir" && ls -- *.exe | tr '\n' ' ' | sed 's/ $//')"
expect_eq "machine of velkor.exe" 8664 "$(w32_machine "$instdir/velkor.exe")"
expect_eq "machine of velkor32.exe" 014c "$(w32_machine "$instdir/velkor32.exe")"
[[ -n $(entries) ]] || fail "no Start-menu entry"
# (objdump's output taken whole: grep -q ending early would fail the pipeline under pipefail)
headers=$("$W32_OBJDUMP" -p "$instdir/velkor.exe")
grep -q 'Entry: ID: 0x000018,' <<<"$headers" || fail "no manifest in the installed exe"
# The uninstall entry: in the 64-bit view, the program's own, and not in the 32-bit one.
expect_eq "DisplayName" Velkor "$(reg_value 64 "HKLM\\$uninstall_key" DisplayName)"
expect_eq "DisplayIcon" 'C:\Program Files\Velkor\velkor.exe,0' "$(reg_value 64 "HKLM\\$uninstall_key" DisplayIcon)"
expect_eq "DisplayVersion" "$version" "$(reg_value 64 "HKLM\\$uninstall_key" DisplayVersion)"
expect_eq "Publisher" 'Kestrel project' "$(reg_value 64 "HKLM\\$uninstall_key" Publisher)"
expect_eq "InstallLocation" 'C:\Program Files\Velkor' "$(reg_value 64 "HKLM\\$uninstall_key" InstallLocation)"
size=$(reg_value 64 "HKLM\\$uninstall_key" EstimatedSize)
(( size > 1000 && size < 100000 )) 2>/dev/null || fail "EstimatedSize (KB) is '$size'"
! reg_has 32 "HKLM\\$uninstall_key" || fail "an uninstall entry in the 32-bit view"
! reg_has 64 "HKCU\\$uninstall_key" || fail "an uninstall entry in the user's hive"
# Open with: the application and the ProgID are offered; the default of .sav is left alone.
expect_eq "Open with command" '"C:\Program Files\Velkor\velkor.exe" "%1"' \
  "$(reg_default 64 'HKLM\Software\Classes\Applications\velkor.exe\shell\open\command')"
reg_has 64 'HKLM\Software\Classes\.sav\OpenWithProgids' &&
  wine_ reg query 'HKLM\Software\Classes\.sav\OpenWithProgids' /v Velkor.sav /reg:64 >/dev/null 2>&1 ||
  fail "no OpenWithProgids entry for .sav"
expect_eq "default program of .sav" "" "$(reg_default 64 'HKLM\Software\Classes\.sav')"

case_ "the installed editor starts"
w32_run "$instdir/velkor.exe"
expect_outcome 0xFFFFFFFF $'JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\nJava ランタイムが見つかりませんでした。'

case_ "silent uninstall for all users"
# _? keeps the uninstaller in place and makes it finish before it returns. It takes the rest of
# the command line as it stands (no quotes), so the line is handed over raw, through winrun.
printf '"C:\\Program Files\\Velkor\\Uninstall.exe" /S _?=C:\\Program Files\\Velkor' >uninstall.cmd
wine_ "$W32_WINRUN" "$(winpath uninstall.cmd)" >uninstall.log 2>&1
expect_eq "uninstaller" "exit=0x00000000" "$(grep '^exit=' uninstall.log | tr -d '\r')"
rm -f "$instdir/Uninstall.exe"
rmdir "$instdir" 2>/dev/null || fail "the install folder still holds $(ls -A "$instdir" 2>&1)"
[[ -z $(entries) ]] || fail "the Start-menu entry is left: $(entries)"
expect_no_keys "all users"

case_ "silent install for the current user"
wineserver -w
touch marker
sleep 1
wine_ "$installer" /S /CurrentUser >install-user.log 2>&1 || fail "installer: status $?"
wineserver -w
user_dir=$(find "$drive/users" -maxdepth 5 -type d -path '*/Programs/Velkor' | head -1)
[[ -n $user_dir && -f $user_dir/velkor.exe && -f $user_dir/velkor32.exe && -f $user_dir/LICENSE.txt ]] ||
  fail "no per-user install: $(find "$drive/users" -maxdepth 5 -iname 'velkor*')"
expect_eq "written outside the user's folders" "" \
  "$(find "$drive" -newer marker -type f -not -path "$drive/users/*" | sed "s|^$drive/||" | tr '\n' ' ')"
! grep -qi 'velkor' "$WINEPREFIX/system.reg" || fail "the machine's registry names Velkor: $(grep -i velkor "$WINEPREFIX/system.reg" | head -3)"
location=$(reg_value 64 "HKCU\\$uninstall_key" InstallLocation)
[[ -n $location ]] || fail "no uninstall entry in the user's hive"
expect_eq "user's Open with" '"'"$location"'\velkor.exe" "%1"' \
  "$(reg_default 64 'HKCU\Software\Classes\Applications\velkor.exe\shell\open\command')"

case_ "silent uninstall for the current user"
printf '"%s\\Uninstall.exe" /S _?=%s' "$location" "$location" >uninstall-user.cmd
wine_ "$W32_WINRUN" "$(winpath uninstall-user.cmd)" >uninstall-user.log 2>&1
expect_eq "uninstaller" "exit=0x00000000" "$(grep '^exit=' uninstall-user.log | tr -d '\r')"
rm -f "$user_dir/Uninstall.exe"
rmdir "$user_dir" 2>/dev/null || fail "the user's install folder still holds $(ls -A "$user_dir" 2>&1)"
[[ -z $(entries) ]] || fail "the Start-menu entry is left: $(entries)"
expect_no_keys "current user"

finish
