#!/usr/bin/env bash
# Builds the FTP layer's tests with clang and ThreadSanitizer in a tree of
# their own and runs them (tests/tsan/). Only those tests and the two
# libraries they link are built, to keep the run short.
#
# Debian's Qt is not built with the sanitizer, so the ordering Qt's own
# atomics give a queued call is not seen: the slot object of a call the
# worker queued, freed by the worker after the GUI thread ran it, is
# reported. Those reports (the freeing stack is a QFunctorSlotObject's) are
# counted and left aside; any other report fails the run, printed whole.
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

reports="$PWD/$tree/tsan-reports"
rm -rf "$reports" && mkdir -p "$reports"
export TSAN_OPTIONS="exitcode=0 second_deadlock_stack=1 log_path=$reports/report"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$tree" -L tsan --output-on-failure --parallel "$(nproc)" --timeout 300

python3 - "$reports" <<'PY'
import pathlib, sys
qt, other = 0, []
for log in sorted(pathlib.Path(sys.argv[1]).glob("report*")):
    for block in log.read_text(errors="replace").split("==================")[1:]:
        if "WARNING: ThreadSanitizer" not in block:
            continue
        first = block.split("WARNING: ThreadSanitizer", 1)[1].split("\n\n", 1)[0]
        frames = [l for l in first.splitlines() if l.strip().startswith("#")]
        if frames and "operator delete" in frames[0] and any("QFunctorSlotObject" in f for f in frames):
            qt += 1
        else:
            other.append(block)
print(f"tsan: {qt} report(s) of Qt's queued-call objects left aside, {len(other)} other(s)")
for block in other:
    print(block)
sys.exit(1 if other else 0)
PY
