#!/usr/bin/env bash
# Fails when a window turns text into a hypertext's bytes (or back) by a rule
# of its own instead of through document/uDocText.h, which takes the
# hypertext. Windows, input boxes and grids hold Unicode; only the seam picks
# the code page.
#
# What counts as a crossing of its own, in the window folders:
#   FromDocBytes / ToDocBytes         a code page picked at the call
#   ToUnicode / FromUnicode           the same, one level down
#   CurrentEnvironment().codePage     the user's page taken for document text
#   toLatin1 / fromLocal8Bit / toLocal8Bit
#
# The crossings that were there before the seam are counted per file in
# tools/text-seam-allow.txt; a file may have fewer, never more. A new window
# uses ShownText / DocumentBytes (hypertext text), FromFileName / ToFileName
# (file names) or FromUtf8 / ToUtf8 (settings). `--list` prints the counts
# as the allow-list holds them, to write it anew after moving crossings to
# the seam.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(dialogs/widgets shell publish/widgets convert/widgets editor/widgets document/widgets foundation/controls)
pattern='\b(FromDocBytes|ToDocBytes|ToUnicode|FromUnicode|toLatin1|fromLocal8Bit|toLocal8Bit)\(|CurrentEnvironment\(\)\.codePage'
allow=tools/text-seam-allow.txt

counts() {
    local f n
    while IFS= read -r f; do
        n=$(grep -cE "$pattern" "$f" || true)
        [ "$n" -gt 0 ] && printf '%s %s\n' "$n" "$f"
    done < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
    return 0
}

if [ "${1:-}" = "--list" ]; then
    counts
    exit 0
fi

declare -A allowed=()
if [ -f "$allow" ]; then
    while read -r n f; do
        [[ -z "${n:-}" || "$n" == \#* ]] && continue
        allowed[$f]=$n
    done < "$allow"
fi

failed=0
while read -r n f; do
    limit=${allowed[$f]:-0}
    if [ "$n" -gt "$limit" ]; then
        echo "check-text-seam: $f crosses between Unicode and document bytes on its own ($n, allowed $limit):" >&2
        grep -nE "$pattern" "$f" | sed 's/^/  /' >&2
        failed=1
    fi
done < <(counts)
if [ $failed -ne 0 ]; then
    echo "check-text-seam: use ShownText / DocumentBytes (document/uDocText.h) for a hypertext's text," \
        "FromFileName / ToFileName for file names, FromUtf8 / ToUtf8 for settings." >&2
    exit 1
fi
