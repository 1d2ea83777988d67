#!/usr/bin/env bash
# Grows the corpus kept in the repository for each fuzz target: runs the
# targets (at most four side by side) for a longer bounded time over their
# seeds and kept corpus, then adds to fuzz/corpus/<target>/ the inputs they
# found that add coverage to what the seeds and the kept corpus already reach
# (-merge=1). Kept inputs stay as they are, hand-made seeds with their names;
# the seeds the registration takes from the tests are not copied in.
# tools/fuzz.sh seeds every run from these folders.
#
#   tools/fuzz-corpus.sh [seconds per target] [target ...]   (default: 300, all)
#   FUZZ_BUILD_DIR=<tree>                                    (default: build-fuzz)
#   FUZZ_MAX_LEN=<bytes>      the largest input the runs make (default: 4096),
#                             so that what is added stays small
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
shift || true
tree="${FUZZ_BUILD_DIR:-build-fuzz}"
max_len="${FUZZ_MAX_LEN:-4096}"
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
  rm -rf "$work" && mkdir -p "$work/run" "$work/known" "$work/artifacts" "$kept"
  for pattern in $seeds "$kept/*"; do
    for seed in $pattern; do
      if [ -f "$seed" ]; then cp "$seed" "$work/run/"; fi
    done
  done
  # What the seeds and the kept corpus reach already: the merge adds to this
  # folder only the inputs that reach more.
  cp "$work/run/"* "$work/known/" 2>/dev/null || true
  ls "$work/known" > "$work/known.list"
  "$tree/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" "$work/run" > "$work/run.log" 2>&1 || {
    echo "== $name: stopped early (see $work/run.log and $work/artifacts/)" >&2
  }
  # New edges only (-use_counters=0): counted per hit count as well, a short
  # run of the RTF reader added 1,400 inputs (2.6 MB), where the edges it
  # reached for the first time needed 300.
  "$tree/fuzz/$name" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=2048 "$work/known" "$work/run" \
    > "$work/merge.log" 2>&1
  local added=0 file
  for file in "$work/known/"*; do
    [ -f "$file" ] || continue
    if ! grep -qxF -- "${file##*/}" "$work/known.list"; then
      cp -- "$file" "$kept/"
      added=$((added + 1))
    fi
  done
  echo "== $name: $added inputs added, $(ls "$kept" | wc -l) kept, $(du -sb "$kept" | cut -f1) bytes"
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
