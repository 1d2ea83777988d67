#!/usr/bin/env bash
# Takes the export dialog's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/export_dialog.png.
# Needs xvfb and openbox (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'openbox & sleep 1; QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormExport.ScreenshotOfTheExportDialog'
echo "tests/artifacts/export_dialog.png"
