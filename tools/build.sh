#!/usr/bin/env bash
# Configures and builds Tavora in ./build (optimised, ccache when present).
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
# clang compiles these units faster than GCC and, with the precompiled headers
# each target gets (cmake/TavoraBuild.cmake), takes about half the CPU time.
compilers=()
if command -v clang++ >/dev/null && command -v clang >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
# Paths are hashed relative to the checkout, so a fresh clone in another folder
# still finds the compiler cache warm; the sloppiness lets it reuse units built
# on a precompiled header.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Optimised without debug information: the build stays quick on small machines.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" "${compilers[@]}" "${launcher[@]}" "$@"
cmake --build build --parallel "$(nproc)"
