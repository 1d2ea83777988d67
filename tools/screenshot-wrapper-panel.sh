#!/usr/bin/env bash
# Takes the raw-HTML panel's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/wrapper_panel.png (the
# special-objects dialog holding the panel, a page reference in its code) and
# build/tests/artifacts/wrapper_panel_desktop.png (the whole screen while the
# dialog is up, found by xdotool).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Insert object$" >/dev/null 2>&1 && sleep 0.5 && import -window root tests/artifacts/wrapper_panel_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormHtmlText.Screenshot*; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/wrapper_panel.png"
