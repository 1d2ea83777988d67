#!/usr/bin/env bash
# Takes the screen under Xvfb with a window manager while the picture's
# pop-up menu is open over a picture of a page, as a user's desktop shows it:
# build/tests/artifacts/popup_picture_desktop.png.
# The document (a page with a green picture and a table, and a second page)
# is the one the pop-up end-to-end test saves; the program runs on it with
# fresh settings in a temporary folder, and xdotool right-clicks the picture
# where it shows on the screen.
# Needs xvfb, openbox, xdotool and ImageMagick (import, convert), and a
# built ./build (shell_tests and the program).
set -euo pipefail
cd "$(dirname "$0")/../build"
mkdir -p tests/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/home"
QT_QPA_PLATFORM=offscreen TAVORA_KEEP_DOCUMENT="$work/popup.okw" \
  ./tests/shell/shell_tests --gtest_filter=MainFormPopupEndToEnd.ARowAddedFromTheTablesMenuIsUndone >/dev/null
test -s "$work/popup.okw"
export WORK="$work"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox & sleep 1
  TAVORA_CONFIG_DIR="$WORK/config" XDG_DATA_HOME="$WORK/home" QT_QPA_PLATFORM=xcb ./app/tavora "$WORK/popup.okw" &
  program=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "popup" | head -n 1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 2
  # The picture is the only block of its green on the screen: its middle.
  import -window root "$WORK/before.png"
  box=$(convert "$WORK/before.png" -fill black +opaque "#008000" -fill white -opaque "#008000" -format "%@" info:)
  case $box in
    ""|0x0*) echo "the picture is not on the screen" >&2; kill $program; exit 1 ;;
  esac
  w=${box%%x*}; rest=${box#*x}; h=${rest%%+*}; rest=${rest#*+}; x=${rest%%+*}; y=${rest#*+}
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
  sleep 1
  import -window root tests/artifacts/popup_picture_desktop.png
  xdotool key Escape
  kill $program
  wait $program 2>/dev/null || true'
echo "build/tests/artifacts/popup_picture_desktop.png"
