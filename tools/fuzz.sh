#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a tree of their own, then runs each for a
# bounded time over a copy of its seeds: the hand-made seeds its registration
# names and the corpus kept in the repository (fuzz/corpus/<target>/, grown by
# tools/fuzz-corpus.sh), so each run starts from what earlier runs found.
# Fails when a target crashes, leaks, times out on one input or trips a
# sanitizer; the input that did it is left in <tree>/fuzz/artifacts/<target>/.
#
#   tools/fuzz.sh [seconds per target]      (default: $FUZZ_SECONDS or 60)
#   FUZZ_BUILD_DIR=<tree>                   (default: build-fuzz)
#
# Only the libraries the targets and the sanitized tests link are built (the
# window libraries for the random edit-and-undo test), not the program.
# The same tree builds the tests that are to run under the sanitizers
# (tests/sanitized/) on those libraries; they run first, labelled "asan".
# It also compiles every test unit, unsanitized and not linked, to find one
# that does not include what it uses (the tree has no precompiled headers).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
tree="${FUZZ_BUILD_DIR:-build-fuzz}"

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
# Line tables are all a sanitizer's report needs for file and line; full debug
# information took about a sixth more compile time (measured on six units).
# This tree goes without precompiled headers: the main tree has them, and a
# unit that leans on what they bring in instead of including what it uses
# fails here rather than in a packager's build (GCC, no precompiled headers).
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVORA_FUZZ=ON -DTAVORA_PCH=OFF -DTAVORA_WERROR=ON "${launcher[@]}"
# The tree compiles every test unit as well (test_units): it is the one
# without precompiled headers.
cmake --build "$tree" --target fuzzers sanitized_tests test_units --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$tree" -L asan --output-on-failure --parallel "$(nproc)" --timeout 300

# The targets run side by side, as many at a time as there are cores (each is
# single-threaded): all at once, a target got a third of a core on eight and
# spent its time waiting, at a tenth of the inputs it makes alone. The longest
# start first. libFuzzer's time limit for one input is wall time; with a core
# each, an input that takes a few seconds alone is not taken for a hang.
slots=$(nproc)
per_input=20
# Every corpus is made before the first target starts: made while the
# earlier targets ran, the copying of the later ones' seeds competed with them
# for the cores and held back their start by twenty seconds on two cores.
names=()
limits=()
seeded=()
while read -r name seeds; do
  [ -n "$name" ] || continue
  corpus="$tree/fuzz/corpus/$name"
  artifacts="$tree/fuzz/artifacts/$name"
  rm -rf "$corpus" && mkdir -p "$corpus" "$artifacts"
  # The seeds are copied: the fuzzer adds what it finds to its corpus folder.
  # One cp for all of them: a cp per seed (3,000 in all) cost the step most
  # of a minute on two cores. A name given twice (a seed pattern may name the
  # kept corpus itself) is taken once, the last one, as copying them one by
  # one left it.
  unset files
  declare -A files=()
  for pattern in $seeds "fuzz/corpus/$name/*"; do
    for seed in $pattern; do
      if [ -f "$seed" ]; then files["${seed##*/}"]="$seed"; fi
    done
  done
  if [ ${#files[@]} -ne 0 ]; then cp -- "${files[@]}" "$corpus/"; fi
  # Targets added later run for at most 30 s each.
  limit="$seconds"
  case "$name" in
    fuzz_picture_reader|fuzz_okw_roundtrip|fuzz_frame_layout|fuzz_zone_clip|fuzz_text_import|fuzz_rtf_reader|fuzz_speclink_blocks|fuzz_form_options|fuzz_http_answer|fuzz_charset_decoder) [ "$limit" -le 30 ] || limit=30 ;;
  esac
  names+=("$name")
  limits+=("$limit")
  seeded+=("${#files[@]}")
done < "$tree/fuzz/fuzzers.txt"

# On a machine with few cores the times shrink in proportion, so the step
# stays within about three minutes (on eight cores every target has its full
# time).
total=0
for limit in "${limits[@]}"; do total=$((total + limit)); done
budget=$((slots * 180))
for i in "${!names[@]}"; do
  if [ "$total" -gt "$budget" ]; then
    limits[$i]=$((limits[i] * budget / total))
    [ "${limits[$i]}" -ge 5 ] || limits[$i]=5
  fi
  echo "== ${names[$i]}: ${limits[$i]}s over ${seeded[$i]} seeds"
done

# The longest first, so that the short ones fill the cores at the end.
mapfile -t order < <(for i in "${!limits[@]}"; do echo "${limits[$i]} $i"; done | sort -s -k1,1nr | cut -d' ' -f2)
pids=()
declare -A code=()
running=0
reap() {
  local pid=""
  if wait -n -p pid; then code[$pid]=0; else code[$pid]=$?; fi
  running=$((running - 1))
}
for i in "${order[@]}"; do
  if [ "$running" -ge "$slots" ]; then reap; fi
  name="${names[$i]}"
  "$tree/fuzz/$name" -max_total_time="${limits[$i]}" -timeout="$per_input" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$tree/fuzz/artifacts/$name/" "$tree/fuzz/corpus/$name" \
    > "$tree/fuzz/$name.log" 2>&1 &
  pids[$i]=$!
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do reap; done

failed=()
for i in "${!names[@]}"; do
  name="${names[$i]}"
  if [ "${code[${pids[$i]}]}" -eq 0 ]; then
    echo "== $name: $(grep -E '^Done [0-9]+ runs' "$tree/fuzz/$name.log" || echo done)"
  else
    tail -n 40 "$tree/fuzz/$name.log" >&2
    echo "fuzz: $name failed; the input is in $tree/fuzz/artifacts/$name/" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
