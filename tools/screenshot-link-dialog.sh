#!/usr/bin/env bash
# Takes the link dialog's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/link_dialog.png (the dialog)
# and build/tests/artifacts/link_dialog_desktop.png (the whole screen while
# the dialog is up, found by xdotool).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^New\.\.\.$" >/dev/null 2>&1 && import -window root tests/artifacts/link_dialog_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormLinkDialog*.*Screenshot*; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/link_dialog.png"
