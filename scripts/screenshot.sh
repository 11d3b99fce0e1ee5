#!/usr/bin/env bash
# Starts the editor on a virtual 1024x768 display with a generated save open and writes the
# window as a PNG (default: build/screenshot.png). Run from anywhere; the editor is started in
# the project folder, where itemData/ is found.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshot.png}")
scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target velkor_jar editor_test_classes >/dev/null
mkdir -p "$(dirname "$out")"
cp="build/linux/tests/editor/classes:build/linux/velkor.jar"
xvfb-run -a -s "-screen 0 1024x768x24" \
  java -Dfile.encoding=UTF-8 -cp "$cp" velkor.EditorScreenshot "$out"
