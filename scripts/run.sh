#!/usr/bin/env bash
# Installs what building and running the Linux editor needs, builds it and starts it (it finds
# its catalogs beside the built executable from any working folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
scripts/build.sh linux
exec build/linux/velkor "$@"
