#!/usr/bin/env bash
# Takes the multimedia dialog's screenshot under Xvfb with a window manager,
# as a user's desktop shows it: build/tests/artifacts/multimedia_dialog.png
# (the dialog with a sound chosen) and
# build/tests/artifacts/multimedia_dialog_desktop.png (the whole screen while
# the dialog is up, found by xdotool).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Insert multimedia object$" >/dev/null 2>&1 && sleep 0.5 && import -window root tests/artifacts/multimedia_dialog_desktop.png ) &
  shooter=$!
  TAVORA_ARTIFACT_DIR="$PWD/tests/artifacts" QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormSpecialObjects.ASound*; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/multimedia_dialog.png"
