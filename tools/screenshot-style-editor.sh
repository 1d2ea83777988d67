#!/usr/bin/env bash
# Takes the style editor's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/style_editor.png (the
# window) and build/tests/artifacts/style_editor_desktop.png (the whole
# screen while it is up, found by xdotool).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Modify style$" >/dev/null 2>&1 && sleep 0.5 && import -window root tests/artifacts/style_editor_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormTextTools.Screenshot*; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/style_editor.png"
