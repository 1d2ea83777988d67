#!/usr/bin/env bash
# Takes the print dialog's screenshot under Xvfb with a window manager, as a
# user's desktop shows it: build/tests/artifacts/print_dialog.png. The same run prints
# a document from the command line and keeps its first page as
# build/tests/artifacts/print_switch_first_page.png (pdftoppm).
# Needs xvfb, openbox and poppler-utils (tools/install-deps.sh) and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
  'openbox & sleep 1; QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormPrint*.*Screenshot*:MainFormPrint*.*PrintSwitch*'
echo "tests/artifacts/print_dialog.png tests/artifacts/print_switch_first_page.png"
