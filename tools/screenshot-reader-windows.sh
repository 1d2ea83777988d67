#!/usr/bin/env bash
# Takes the screen under Xvfb with a window manager while the main window, a
# named reader window and a pop-up reader window are up:
# build/tests/shell/artifacts/reader_windows_desktop.png, and the two reader
# windows alone (reader_window.png, reader_popup.png) beside it.
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build/tests/shell"
mkdir -p artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Page$" >/dev/null 2>&1 && sleep 0.3 && import -window root artifacts/reader_windows_desktop.png ) &
  shooter=$!
  TAVORA_HOLD_FOR_SCREENSHOT=1 QT_QPA_PLATFORM=xcb ./shell_tests --gtest_filter=MainFormLinks.ReaderWindowsByNameNewAndPopup; status=$?
  wait $shooter
  exit $status'
echo "build/tests/shell/artifacts/reader_windows_desktop.png"
