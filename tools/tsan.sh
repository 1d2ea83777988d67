#!/usr/bin/env bash
# Builds the FTP layer's tests with clang and ThreadSanitizer in a tree of
# their own and runs them (tests/tsan/). Only those tests and the two
# libraries they link are built, to keep the run short.
#
# The FTP wrapper's worker never calls into Qt (it wakes the GUI thread
# through an event descriptor), so every report names our own code and fails
# the run, printed whole. Debian's Qt is not built with the sanitizer: a
# report none of whose frames is in our sources or in the test program (Qt's
# own threads racing inside Qt) could not be judged, and is counted and shown
# apart without failing the run.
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

python3 - "$reports" "$PWD" <<'PY'
import pathlib, re, sys
root = sys.argv[2] + "/"
frame = re.compile(r"^\s*#\d+ ")
module_of = re.compile(r"\((?P<module>[^()+\s]+)\+0x[0-9a-f]+\)")
qt, ours = [], []
for log in sorted(pathlib.Path(sys.argv[1]).glob("report*")):
    for block in log.read_text(errors="replace").split("==================")[1:]:
        if "WARNING: ThreadSanitizer" not in block:
            continue
        mine = False
        for line in block.splitlines():
            m = module_of.search(line)
            if not frame.match(line) or not m:
                continue
            module = pathlib.Path(m.group("module")).name
            if root in line or not module.startswith("lib") or module.startswith("libtavora"):
                mine = True
                break
        (ours if mine else qt).append(block)
print(f"tsan: {len(ours)} report(s) in our code, {len(qt)} inside Qt alone")
for block in qt:
    print("inside Qt alone (not failing the run):" + block)
for block in ours:
    print(block)
sys.exit(1 if ours else 0)
PY
