#!/usr/bin/env bash
# Takes the server-extension window's screenshot after a publication under
# Xvfb with a window manager: build/tests/artifacts/ondix_dialog_published.png
# (the window) and build/tests/artifacts/ondix_dialog_desktop.png (the whole
# screen while it is up, found by xdotool).
# Needs xvfb, openbox, xdotool, ImageMagick's import, python3-cryptography and
# a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  ( xdotool search --sync --name "^Publish in internet/intranet" >/dev/null 2>&1 && sleep 2 && import -window root tests/artifacts/ondix_dialog_desktop.png ) &
  shooter=$!
  TAVORA_SCREENSHOT_HOLD_MS=4000 QT_QPA_PLATFORM=xcb ./tests/publish/widgets/publish_widgets_tests --gtest_filter=Dialog.PublishGetDeleteRoundTrip; status=$?
  wait $shooter
  exit $status'
echo "tests/artifacts/ondix_dialog_published.png"
