#!/usr/bin/env bash
# Takes the object library's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/album_xcb.png (the window)
# and build/tests/artifacts/album_desktop.png (the whole screen while it is up).
# Needs xvfb, openbox, xdotool and ImageMagick's import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Images and files album$" >/dev/null 2>&1 && sleep 0.5 && import -window root tests/artifacts/album_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/dialogs/widgets/dialogs_widgets_tests --gtest_filter=Album.Screenshot; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/album_xcb.png"
