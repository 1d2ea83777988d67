#!/usr/bin/env bash
# Takes the link explorer's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/link_explorer_xcb.png (the
# window) and build/tests/artifacts/link_explorer_desktop.png (the whole
# screen while it is up). Needs xvfb, openbox, xdotool and ImageMagick's
# import, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Hypertext search - Link explorer$" >/dev/null 2>&1 && sleep 0.5 && import -window root tests/artifacts/link_explorer_desktop.png ) &
  shooter=$!
  QT_QPA_PLATFORM=xcb ./tests/dialogs/widgets/dialogs_widgets_tests --gtest_filter=Explorer.Screenshot; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/link_explorer_xcb.png"
