#!/usr/bin/env bash
# Takes the main window's picture after typing under Xvfb with a window
# manager, as a user's desktop shows it (theme icons on the tool bars, the
# "P modified" and "HY modified" panels, the caret position):
# build/tests/shell/artifacts/typing-status.png.
# Needs xvfb and openbox (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build/tests/shell"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'openbox & sleep 1; QT_QPA_PLATFORM=xcb ./shell_tests --gtest_filter=MainFormStatus*.*Typing*'
echo "build/tests/shell/artifacts/typing-status.png"
