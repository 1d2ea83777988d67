#!/usr/bin/env bash
# Takes the main window's picture with a new "List" table under Xvfb with a
# window manager, as a user's desktop shows it:
# build/tests/shell/artifacts/table_list.png, and the whole screen as
# build/tests/shell/artifacts/table_list_desktop.png.
# Needs xvfb, openbox and ImageMagick's import (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build/tests/shell"
mkdir -p artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  QT_QPA_PLATFORM=xcb TAVORA_SCREEN_DUMP=artifacts/table_list_desktop.png ./shell_tests --gtest_filter=MainFormTables.ScreenshotOfAListTable'
echo "build/tests/shell/artifacts/table_list.png"
