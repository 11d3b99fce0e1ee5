#!/usr/bin/env bash
# Installs the Debian packages the project needs, listed by purpose in scripts/packages.d/*.txt
# (one per line, '#' starts a comment): `setup.sh run` installs what building and running the
# Linux editor needs (run.txt), `setup.sh` everything (tests, cross build, Wine, fuzzing,
# packaging). Only missing packages are installed; nothing is done when all are present. A
# package named NAME:i386 enables the i386 architecture first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here"/packages.d/*.txt)
if (($# > 0)); then
  lists=()
  for purpose in "$@"; do
    [[ -f $here/packages.d/$purpose.txt ]] || { echo "setup: no package list $purpose" >&2; exit 2; }
    lists+=("$here/packages.d/$purpose.txt")
  done
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
fi
echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
