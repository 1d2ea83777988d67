#!/usr/bin/env bash
# Takes the form element window's picture on its "List" tab under Xvfb with a
# window manager, as a user's desktop shows it:
# build/tests/artifacts/form_element_list.png.
# Needs xvfb and openbox, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
TAVORA_ARTIFACT_DIR="$PWD/tests/artifacts" xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests --gtest_filter=MainFormForms.AFormElementBringsItsFormStartToTheTopOfThePage'
echo "tests/artifacts/form_element_list.png"
