#!/usr/bin/env bash
# Takes the picture of a photo album's index page in the editor under Xvfb
# with a window manager, as a user's desktop shows it:
# build/tests/artifacts/gallery_index_editor.png (the main window, taken by
# the test from the screen). The same run exports the album and keeps the
# browser's picture of it, build/tests/artifacts/gallery_index_site.png.
# Needs xvfb and openbox, and a built ./build.
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  TAVORA_ARTIFACT_DIR=tests/artifacts QT_QPA_PLATFORM=xcb ./tests/shell/shell_tests \
    --gtest_filter=MainFormGallery.AnAlbumExportedAsASiteOpensInABrowser'
echo "tests/artifacts/gallery_index_editor.png tests/artifacts/gallery_index_site.png"
