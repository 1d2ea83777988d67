#!/usr/bin/env bash
# Installs what Tavora needs, builds it with its tests and runs every test,
# then runs the fuzz targets for a bounded time (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh -DTAVORA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
tools/fuzz.sh
