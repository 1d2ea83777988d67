#!/usr/bin/env bash
# Takes the special-link editor's screenshot on its "Independent window or
# Popup" tab under Xvfb with a window manager, as a user's desktop shows it:
# build/tests/artifacts/special_link_popup.png (the window) and
# build/tests/artifacts/special_link_popup_desktop.png (the whole screen while
# the window is up, found by xdotool).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Special links:$" >/dev/null 2>&1 && import -window root tests/artifacts/special_link_popup_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormSpecialLinks.*Screenshot*; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/special_link_popup.png"
