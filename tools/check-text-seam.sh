#!/usr/bin/env bash
# Fails when code turns bytes into text, or text into bytes, by a rule of its
# own instead of through the named crossings. Those are the only units that
# call a conversion themselves:
#
#   document/uDocText.{h,cpp}       a hypertext's text, given the hypertext:
#                                   ShownText, DocumentBytes, AcceptFieldText ...
#   foundation/uMessageText.h       message text (MessageText, MessageBytes),
#     (foundation/uMsgDir.cpp)      the user's own code page (LocalText)
#   foundation/uRegOptions.{h,cpp}  settings (SettingText, SettingBytes)
#   platform/TextBytes.{h,cpp}      UTF-8 (FromUtf8, ToUtf8), file names
#                                   (FromFileName, ToFileName), Unicode files
#                                   (TUnicodeDecoder), bytes (StdBytes, QtBytes)
#   foundation/TextConvert.{h,cpp}  a character set a file names
#   foundation/CodePage*.{h,cpp}    the code-page tables, for the converters of
#                                   files and formats; never for a window
#
# Every other source file of the program (all folders but tests/, which make
# bytes by hand to check these crossings) is scanned, whatever its extension:
#   1. no Qt, C or C++ conversion of its own (QString::fromLatin1, toStdString,
#      QStringDecoder, QFile::decodeName, iconv ...; the list is below);
#   2. window code (widgets folders, foundation/controls, shell, app) names no
#      code-page converter and includes neither foundation/CodePage.h nor
#      foundation/TextConvert.h: the build refuses both there too
#      (TAVORA_WINDOW_CODE), and Qt takes no const char * or QByteArray as a
#      QString unnoticed anywhere (QT_RESTRICTED_CAST_FROM_ASCII), so an
#      implicit conversion does not compile;
#   3. nothing turns those build rules off, and the build still sets them.
# There is no allow-list: a conversion that is not a hypertext's text goes
# through a named crossing of the units above, or becomes one of them, which
# a review of this file sees.
#
# `--self-test` feeds the check each way around it that was once possible,
# in a scratch tree, and fails unless it finds every one.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--self-test" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for f in cmake/TavoraLayer.cmake app/CMakeLists.txt editor/CMakeLists.txt foundation/CodePage.h \
        foundation/TextConvert.h tools/check-text-seam.sh; do
        mkdir -p "$scratch/$(dirname "$f")"
        cp "$f" "$scratch/$f"
    done
    run() { (cd "$scratch" && bash tools/check-text-seam.sh >/dev/null 2>&1); }
    plant() {
        mkdir -p "$scratch/$(dirname "$1")"
        printf '%s\n' "$2" >"$scratch/$1"
    }
    # What a window may write passes, and so do the seam's own units, the
    # converters of files and formats, and bytes handled as bytes.
    plant dialogs/widgets/uFine.cpp '#include "document/uDocText.h"
void Fine(QLineEdit* e, TOKWset* s) { e->setText(ShownText(s, "x") + FromUtf8("y") + QStringLiteral("z")); }
QStringList Lines(const QString& t) { return t.split(QLatin1Char('"'"'\n'"'"')) << QLatin1Char('"'"'\'"'"''"'"') << tr("OK"); }'
    plant document/uDocText.cpp '#include "foundation/CodePage.h"
QString ShownText(TOKWset& s, std::string_view b) { return ToUnicode(b, DocumentCodePage(s)); }'
    plant foundation/CodePage.cpp 'QString ToUnicode(std::string_view b, int cp) { return QString::fromUtf16(Table(cp, b)); }'
    plant convert/uOKWtoTxt.cpp '#include "foundation/CodePage.h"
std::string Out(const QString& t, int cp) { return FromUnicode(t, cp); }'
    plant foundation/uLinkPolicy.cpp 'std::string d = StdBytes(QByteArray::fromPercentEncoding(QtBytes(name)));'
    run || {
        (cd "$scratch" && bash tools/check-text-seam.sh) >&2 || true
        echo "check-text-seam --self-test: a crossing through the seam was refused" >&2
        exit 1
    }
    bad=0
    while IFS='|' read -r file line; do
        [ -z "$file" ] && continue
        plant "$file" "$line"
        if run; then
            echo "check-text-seam --self-test: not found: $file: $line" >&2
            bad=1
        fi
        rm -f "$scratch/$file"
    done <<'CASES'
dialogs/widgets/uFine.cpp|e->setText(FromUtf8(a) + QString::fromUtf8(b));
shell/u3opzProg.cpp|auto t = QString::fromLatin1(p);
shell/uMainForm.cpp|QString t = QString::fromStdString(s);
editor/widgets/uOKWboxView.cpp|std::string b = text.toStdString();
publish/widgets/u3reteF.cpp|QStringDecoder d("windows-1252");
convert/widgets/u3expF.cpp|QByteArray b = text.toLatin1 ();
platform/widgets/QtMessageResponder.cpp|return QString::fromLocal8Bit(bytes);
document/uOKWfactory.cpp|name = QFile::encodeName(file).toStdString();
dialogs/widgets/uNewHelper.hpp|inline QString Shown(const char* b) { return QLatin1String(b); }
foundation/controls/uNew.inl|out = QString::fromUtf8(p, n);
convert/uNewReader.cc|iconv_t cd = iconv_open("UTF-8", "CP1250");
dialogs/widgets/u3propTestoF.cpp|EditTit->setText(ToUnicode(bytes, 1250));
shell/u3cart.cpp|std::string b = FromUnicode(text, 1251);
editor/widgets/uOKWfields.cpp|#include "foundation/CodePage.h"
app/main.cpp|#include "foundation/TextConvert.h"
dialogs/widgets/u3float.cpp|#undef TAVORA_WINDOW_CODE
shell/uStartup.cpp|#define QT_NO_CAST_FROM_ASCII
dialogs/widgets/uFine.cpp|for (char c : bytes) text += QLatin1Char(c);
shell/uMainForm.cpp|setWindowTitle(tr(name.c_str()));
convert/uOKWtoTxt.cpp|QTextStream in(&file); text = in.readAll();
document/uOKWset.cpp|QString u = QUrl::fromPercentEncoding(QtBytes(b));
CASES
    # A name split over a continued line.
    plant publish/uFtpConfig.cpp 'QString t = QString::from\
Latin1(p);'
    if run; then
        echo "check-text-seam --self-test: not found: a conversion split by a continued line" >&2
        bad=1
    fi
    rm -f "$scratch/publish/uFtpConfig.cpp"
    # The build's rules taken away.
    sed -i 's/TAVORA_WINDOW_CODE)/TAVORA_NOTHING)/' "$scratch/cmake/TavoraLayer.cmake"
    if run; then
        echo "check-text-seam --self-test: a build without its rules passed" >&2
        bad=1
    fi
    exit $bad
fi

seam_units='^(document/uDocText\.(h|cpp)|foundation/uMessageText\.h|foundation/uMsgDir\.cpp|foundation/uRegOptions\.(h|cpp)|platform/TextBytes\.(h|cpp)|foundation/TextConvert\.(h|cpp)|foundation/CodePage[A-Za-z]*\.(h|cpp))$'
window_code='^([^/]+/widgets/|foundation/controls/|shell/|app/)'

# 1. Conversions only the seam units make: Qt's, C's and C++'s own, a byte
#    made a character (QLatin1Char of anything but a character literal) and
#    bytes given to tr() as the program's words (anything but a literal).
raw='\b(fromLatin1|toLatin1|fromLocal8Bit|toLocal8Bit|fromUtf8|toUtf8|fromStdString|toStdString|fromUcs4|fromUtf16|fromWCharArray|toWCharArray|fromRawData|QStringDecoder|QStringEncoder|QStringConverter|QTextCodec|QTextDecoder|QTextEncoder|QTextStream|QLatin1String|QLatin1StringView|QUtf8StringView|QAnyStringView|qPrintable|qUtf8Printable|asprintf|vasprintf|decodeName|encodeName|iconv|iconv_open|mbstowcs|wcstombs|mbrtowc|wcrtomb|mbtowc|wctomb|mbsrtowcs|wcsrtombs|wstring_convert|codecvt[A-Za-z_0-9]*)\b|\bQLatin1Char\s*[({]\s*(?!'"'"'(\\.|[^\\'"'"'])'"'"'\s*[)}])|\bQUrl\s*::\s*fromPercentEncoding\b|\btr\s*\(\s*(?!")[^)\s]'
# 2. The code-page converters and their headers, out of the windows' reach.
converters='\b(ToUnicode|FromUnicode|ByteToUnicode|UnicodeToByte|OpenDocumentText|RecodeBytes|TCharsetDecoder|TCharsetCodec|FromCharset|FromLatin1Charset|CodePageCharset|ReadsAsCodePage|FromDocBytes|ToDocBytes)\b|#\s*include\s*[<"]foundation/(CodePage|TextConvert)\.h[>"]'
# 3. The build's rules, never switched off in a source.
guards='^\s*#\s*(undef|define)\s+(TAVORA_WINDOW_CODE|QT_RESTRICTED_CAST_FROM_ASCII|QT_NO_CAST_FROM_ASCII)\b'

# Every source file of the program, whatever its extension, in one pass: a
# line continued with "\" is read with the next, so no name is split to hide.
failed=0
if ! {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . -path ./build -prune -o -path './build-*' -prune -o -type f -print | sed 's|^\./||'
    fi | grep -E '\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|ipp|inl|tpp|txx|ixx|cppm|m|mm)$' |
        grep -Ev '^(tests|build[^/]*)/' | sort -u |
        SEAM="$seam_units" WINDOW="$window_code" RAW="$raw" CONV="$converters" GUARDS="$guards" perl -e '
            my ($seam, $window) = (qr/$ENV{SEAM}/, qr/$ENV{WINDOW}/);
            my ($raw, $conv, $guards) = (qr/$ENV{RAW}/, qr/$ENV{CONV}/, qr/$ENV{GUARDS}/);
            my $bad = 0;
            sub say_hit { my ($f, $what, $n, $line) = @_; print STDERR "check-text-seam: $f:$n: $what\n  $line\n"; $bad = 1; }
            while (my $f = <STDIN>) {
                chomp $f;
                open(my $in, "<", $f) or next;
                my $own = scalar($f =~ $seam);
                my $win = scalar($f =~ $window);
                my ($n, $start, $line) = (0, 0, "");
                while (my $l = <$in>) {
                    $n++;
                    $start = $n if $line eq "";
                    $l =~ s/\r?\n\z//;
                    if ($l =~ s/\\\z//) { $line .= $l; next; }
                    $line .= $l;
                    say_hit($f, "turns bytes into text (or back) on its own; use a named crossing", $start, $line)
                        if !$own && $line =~ $raw;
                    say_hit($f, "is window code and converts with a code page of its own", $start, $line)
                        if $win && $line =~ $conv;
                    say_hit($f, "switches off a rule of the text seam", $start, $line) if $line =~ $guards;
                    $line = "";
                }
            }
            exit $bad;'
}; then
    failed=1
fi

# The build sets the rules: every window library, the program and its media
# module get TAVORA_WINDOW_CODE; every library gets QT_RESTRICTED_CAST_FROM_ASCII.
rules=cmake/TavoraLayer.cmake
if ! grep -q 'target_compile_definitions(${target} PRIVATE QT_RESTRICTED_CAST_FROM_ASCII)' "$rules" ||
    ! grep -q 'target_compile_definitions(${target} PRIVATE TAVORA_WINDOW_CODE)' "$rules" ||
    ! grep -q 'name MATCHES "widgets$" OR name STREQUAL "controls" OR name STREQUAL "shell"' "$rules" ||
    ! grep -q 'tavora_text_rules(tavora WINDOWS)' app/CMakeLists.txt ||
    ! grep -q 'tavora_text_rules(tavora-media-player WINDOWS)' editor/CMakeLists.txt; then
    echo "check-text-seam: the build no longer sets the text seam's rules (cmake/TavoraLayer.cmake," \
        "app/CMakeLists.txt, editor/CMakeLists.txt)" >&2
    failed=1
fi
for f in foundation/CodePage.h foundation/TextConvert.h; do
    if ! grep -qE '^#ifdef TAVORA_WINDOW_CODE' "$f" || ! grep -qE '^#error ' "$f"; then
        echo "check-text-seam: $f no longer refuses window code" >&2
        failed=1
    fi
done

if [ $failed -ne 0 ]; then
    echo "check-text-seam: a hypertext's text goes through document/uDocText.h (ShownText, DocumentBytes," \
        "AcceptFieldText), message text through foundation/uMessageText.h, settings through" \
        "foundation/uRegOptions.h (SettingText), UTF-8 and file names through platform/TextBytes.h" \
        "(FromUtf8, ToUtf8, FromFileName, ToFileName)." >&2
    exit 1
fi
