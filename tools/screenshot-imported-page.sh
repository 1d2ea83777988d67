#!/usr/bin/env bash
# Takes the screenshot of a page brought in through the import dialog (a
# table, a picture with an image map and a form) as the editor shows it,
# under Xvfb with a window manager: build/tests/artifacts/imported_page_xcb.png.
# Needs xvfb and openbox (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'openbox & sleep 1; QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormImport.*TableMapAndForm*'
echo "tests/artifacts/imported_page_xcb.png"
