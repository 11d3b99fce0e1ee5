#!/usr/bin/env bash
# Configures and builds one preset (default: linux).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-linux}
# KESTREL_WERROR=ON in the environment turns every compiler warning into an error.
cmake --preset "$preset" ${KESTREL_WERROR:+-DKESTREL_WERROR=$KESTREL_WERROR} >/dev/null
cmake --build --preset "$preset"
