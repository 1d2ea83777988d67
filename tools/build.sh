#!/usr/bin/env bash
# Configures and builds Tavora in ./build (optimised, ccache when present).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
# Paths are hashed relative to the checkout, so a fresh clone in another folder
# still finds the compiler cache warm.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Optimised without debug information: the build stays quick on small machines.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" "${launcher[@]}" "$@"
cmake --build build --parallel "$(nproc)"
