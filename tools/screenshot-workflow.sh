#!/usr/bin/env bash
# Takes the main window's picture after a session built from the menus (a
# picture, a table, a form field, a typed style, a pasted page found by
# search) under Xvfb with a window manager, as a user's desktop shows it:
# build/tests/shell/artifacts/main_window_workflow.png.
# Needs xvfb and openbox (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build/tests/shell"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'openbox & sleep 1; QT_QPA_PLATFORM=xcb ./shell_tests --gtest_filter=MainFormWorkflow.APageBuilt*'
echo "build/tests/shell/artifacts/main_window_workflow.png"
