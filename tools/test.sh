#!/usr/bin/env bash
# Installs what Tavora needs, checks the code's layout, builds it with its
# tests and runs every test, then the FTP layer's tests under ThreadSanitizer
# (tools/tsan.sh), then the fuzz targets for a bounded time (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# The code's layout is a command, not a review: a file clang-format would
# change fails the run before anything is built.
tools/check-format.sh
# Text crosses between bytes and Unicode only through the named crossings (a
# hypertext's text through the seam that takes the hypertext): a crossing of
# its own anywhere in the program fails the run.
tools/check-text-seam.sh
# Warnings are errors here (a local build only shows them).
tools/build.sh -DTAVORA_TESTS=ON -DTAVORA_WERROR=ON
export QT_QPA_PLATFORM=offscreen
# Two tests per core: many wait on timers, test servers and child programs,
# and at one per core the cores stood idle more than half the time.
ctest --test-dir build --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 300
# The FTP layer's tests once more under ThreadSanitizer, in a small tree of their own.
tools/tsan.sh
tools/fuzz.sh
