#!/usr/bin/env bash
# Builds the FTP layer's tests with clang and ThreadSanitizer in a tree of
# their own and runs them (tests/tsan/). Only those tests and the two
# libraries they link are built, to keep the run short.
#
#   TSAN_BUILD_DIR=<tree>   (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."

tree="${TSAN_BUILD_DIR:-build-tsan}"

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_TSAN=ON -DTAVORA_PCH=OFF -DTAVORA_WERROR=ON "${launcher[@]}"
cmake --build "$tree" --target tsan_tests --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$tree" -L tsan --output-on-failure --parallel "$(nproc)" --timeout 300
