#!/usr/bin/env bash
# Grows the corpus kept in the repository for each fuzz target: runs the
# targets (at most four side by side) for a longer bounded time over their
# seeds and kept corpus, then merges what they found with -merge=1 into
# fuzz/corpus/<target>/, which keeps only the inputs that add coverage.
# tools/fuzz.sh seeds every run from these folders.
#
#   tools/fuzz-corpus.sh [seconds per target] [target ...]   (default: 300, all)
#   FUZZ_BUILD_DIR=<tree>                                    (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
shift || true
tree="${FUZZ_BUILD_DIR:-build-fuzz}"
wanted=("$@")

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_FUZZ=ON -DTAVORA_PCH=OFF -DTAVORA_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$tree" --target fuzzers --parallel 3

grow() {
  local name="$1" seeds="$2"
  local work="$tree/fuzz/grow/$name" kept="fuzz/corpus/$name"
  rm -rf "$work" && mkdir -p "$work/run" "$work/merged" "$work/artifacts" "$kept"
  for pattern in $seeds "$kept/*"; do
    for seed in $pattern; do
      if [ -f "$seed" ]; then cp "$seed" "$work/run/"; fi
    done
  done
  "$tree/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" "$work/run" > "$work/run.log" 2>&1 || {
    echo "== $name: stopped early (see $work/run.log and $work/artifacts/)" >&2
  }
  # Only inputs that add coverage stay; the kept folder is replaced whole.
  "$tree/fuzz/$name" -merge=1 -timeout=20 -rss_limit_mb=2048 "$work/merged" "$work/run" > "$work/merge.log" 2>&1
  rm -rf "$kept" && mkdir -p "$kept"
  cp "$work/merged/"* "$kept/" 2>/dev/null || true
  echo "== $name: $(ls "$kept" | wc -l) inputs, $(du -sb "$kept" | cut -f1) bytes"
}

running=0
while read -r name seeds; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  grow "$name" "$seeds" &
  running=$((running + 1))
  if [ "$running" -ge 4 ]; then
    wait -n
    running=$((running - 1))
  fi
done < "$tree/fuzz/fuzzers.txt"
wait
