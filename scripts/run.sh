#!/usr/bin/env bash
# Builds the editor and starts it from the project folder, where itemData/ is found.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux
exec build/linux/velkor "$@"
