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
#   publish/uServerText.{h,cpp}     the server extension's text (Windows-1252)
#
# Every other file of the program is scanned, whatever its name or extension
# (every file git tracks, or finds when there is no git, except tests/, which
# make bytes by hand to check these crossings, the build folders, the fuzz
# corpus and the folders of scripts, data and documents: tools/, data/,
# docs/, .ci/):
#   1. no Qt, C or C++ conversion of its own (QString::fromLatin1, toStdString,
#      QStringDecoder, QFile::decodeName, iconv, a QVariant of bytes read as
#      a QString ...; the list is below), and no converter called with a code
#      page fixed at the call (a number, DefaultCodePage, or none, which is the
#      converter's default): a text's code page is the one of where it lives;
#   2. window code (widgets folders, foundation/controls, shell, app) names no
#      code-page converter and includes neither foundation/CodePage.h nor
#      foundation/TextConvert.h: the build refuses both there too
#      (TAVORA_WINDOW_CODE), and Qt takes no const char * or QByteArray as a
#      QString unnoticed anywhere (QT_RESTRICTED_CAST_FROM_ASCII), so an
#      implicit conversion does not compile; nor does a window take a char as
#      a character (QChar(c), text += c, QString(1, c)): Qt's QChar(char) is
#      deprecated there (QT_ASCII_CAST_WARNINGS) and a deprecation is an
#      error there (-Werror=deprecated-declarations);
#   3. nothing turns those build rules off (in a source, nor a deprecation
#      silenced by a pragma, a Qt macro or a flag of the build), and the build
#      still sets them.
# A call wrapped over lines (as clang-format wraps it) is read whole.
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
    # A repository of its own, as the check lists what git tracks or sees.
    git -C "$scratch" init -q
    run() { (cd "$scratch" && bash tools/check-text-seam.sh >/dev/null 2>&1); }
    plant() {
        mkdir -p "$scratch/$(dirname "$1")"
        printf '%s\n' "$2" >"$scratch/$1"
    }
    # What a window may write passes, and so do the seam's own units, the
    # converters of files and formats, and bytes handled as bytes.
    plant dialogs/widgets/uFine.cpp '#include "document/uDocText.h"
void Fine(QLineEdit* e, TOKWset* s) { e->setText(ShownText(s, "x") + FromUtf8("y") + QStringLiteral("z")); }
QStringList Lines(const QString& t) { return t.split(QLatin1Char('"'"'\n'"'"')) << QLatin1Char('"'"'\'"'"''"'"') << tr("OK"); }
QString Wrapped() { QLatin1Char ch('"'"'x'"'"'); return tr(
        "A long sentence") + ch + item->data(Qt::UserRole).toString(); }'
    plant document/uDocText.cpp '#include "foundation/CodePage.h"
QString ShownText(TOKWset& s, std::string_view b) { return ToUnicode(b, DocumentCodePage(s)); }'
    plant foundation/CodePage.cpp 'QString ToUnicode(std::string_view b, int cp) { return QString::fromUtf16(Table(cp, b)); }'
    plant convert/uOKWtoTxt.cpp '#include "foundation/CodePage.h"
std::string Out(const QString& t, int cp) { return FromUnicode(t, cp); }'
    plant foundation/uLinkPolicy.cpp 'std::string d = StdBytes(QByteArray::fromPercentEncoding(QtBytes(name)));'
    plant convert/uOKWprint.cpp 'QFont font(ToUnicode(f.Name, CodePageOf(p_.Box)));
std::string b = RecodeBytes(text, from, TextCodePageOf(set), unmapped);
char16_t c = ByteToUnicode(ch,
    codePage);'
    plant publish/uServerText.cpp 'QString ServerText(std::string_view b) { return ToUnicode(b, 1252); }'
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
dialogs/widgets/uFine.cpp|QLatin1Char ch(c); text += ch;
editor/widgets/uOKWruler.cpp|const QLatin1Char mark = bytes[i];
dialogs/widgets/uFine.cpp|e->setText(QVariant(bytes).toString());
shell/uMainFormRecent.cpp|QString n = QVariant::fromValue(QtBytes(b)).value<QString>();
convert/uOKWtoHtmlNames.cpp|return ToUtf8(ToUnicode(bytes, 1250));
publish/uCartOrder.cpp|std::string b = FromUnicode(text, DefaultCodePage);
editor/uOKWpaint.cpp|QString Unicode(std::string_view bytes) { return ToUnicode(bytes); }
document/uOKWlinks.cpp|std::string s = RecodeBytes(b, 1250, HypertextCodePage(set), n);
foundation/RvSpellers.cpp|if (!UnicodeToByte(c.unicode(), 1251, b)) return false;
dialogs/widgets/u3náhled.cpp|auto t = QString::fromLatin1(p);
shell/файл.h|QString t = QString::fromStdString(s);
foundation/controls/uTable.inc|out = QString::fromUtf8(p, n);
shell/uMainFormParts|auto t = QString::fromLatin1(p);
dialogs/widgets/uDialogBits.ipp|QString t = QString::fromLocal8Bit(b);
dialogs/widgets/u3float.cpp|#undef QT_ASCII_CAST_WARNINGS
document/uDocText.h|#define QT_NO_DEPRECATED_WARNINGS
shell/uMainForm.cpp|#pragma clang diagnostic ignored "-Wdeprecated-declarations"
editor/widgets/uOKWfields.cpp|_Pragma("GCC diagnostic warning \"-Wdeprecated-declarations\"")
foundation/controls/uRvLangs.h|QT_WARNING_DISABLE_DEPRECATED
shell/uStartup.cpp|#pragma clang system_header
CASES
    # A name split over a continued line.
    plant publish/uFtpConfig.cpp 'QString t = QString::from\
Latin1(p);'
    if run; then
        echo "check-text-seam --self-test: not found: a conversion split by a continued line" >&2
        bad=1
    fi
    rm -f "$scratch/publish/uFtpConfig.cpp"
    # Calls wrapped over lines, as clang-format wraps them.
    for wrapped in 'shell/uMainForm.cpp|setWindowTitle(tr(
        name.c_str()));' 'convert/uOKWhtmlText.cpp|std::string b = FromUnicode(text,
                                  1251);' 'dialogs/widgets/uFine.cpp|e->setText(QVariant(bytes)
                   .toString());' 'publish/uFtpClient.cpp|QString t = QString::
    fromLatin1(p);'; do
        plant "${wrapped%%|*}" "${wrapped#*|}"
        if run; then
            echo "check-text-seam --self-test: not found wrapped: ${wrapped#*|}" >&2
            bad=1
        fi
        rm -f "$scratch/${wrapped%%|*}"
    done
    # The build's rules taken away, each on its own.
    for rule in 's/TAVORA_WINDOW_CODE)/TAVORA_NOTHING)/' 's/PRIVATE QT_RESTRICTED_CAST_FROM_ASCII)/PRIVATE)/' \
        's/PRIVATE QT_ASCII_CAST_WARNINGS)/PRIVATE)/' 's/ -Werror=deprecated-declarations)/)/'; do
        cp cmake/TavoraLayer.cmake "$scratch/cmake/TavoraLayer.cmake"
        sed -i "$rule" "$scratch/cmake/TavoraLayer.cmake"
        if cmp -s cmake/TavoraLayer.cmake "$scratch/cmake/TavoraLayer.cmake"; then
            echo "check-text-seam --self-test: the rule to take away is not there: $rule" >&2
            bad=1
        elif run; then
            echo "check-text-seam --self-test: a build without its rules passed: $rule" >&2
            bad=1
        fi
    done
    cp cmake/TavoraLayer.cmake "$scratch/cmake/TavoraLayer.cmake"
    # Deprecations silenced by the build, for the tree or a folder.
    while IFS='|' read -r file line; do
        plant "$file" "$line"
        if run; then
            echo "check-text-seam --self-test: a build that silences deprecations passed: $file: $line" >&2
            bad=1
        fi
        rm -f "$scratch/$file"
    done <<'SILENCERS'
shell/CMakeLists.txt|target_compile_options(tavora_shell PRIVATE -Wno-deprecated-declarations)
CMakeLists.txt|add_compile_options(-Wall -Wno-error=deprecated-declarations)
cmake/TavoraBuild.cmake|add_compile_definitions(QT_NO_DEPRECATED_WARNINGS)
SILENCERS
    for guard in '#undef QT_RESTRICTED_CAST_FROM_ASCII' '#  undef TAVORA_WINDOW_\
CODE'; do
        plant dialogs/widgets/u3float.cpp "$guard"
        if run; then
            echo "check-text-seam --self-test: not found: $guard" >&2
            bad=1
        fi
        rm -f "$scratch/dialogs/widgets/u3float.cpp"
    done
    exit $bad
fi

seam_units='^(document/uDocText\.(h|cpp)|foundation/uMessageText\.h|foundation/uMsgDir\.cpp|foundation/uRegOptions\.(h|cpp)|platform/TextBytes\.(h|cpp)|foundation/TextConvert\.(h|cpp)|foundation/CodePage[A-Za-z]*\.(h|cpp)|publish/uServerText\.(h|cpp))$'
window_code='^([^/]+/widgets/|foundation/controls/|shell/|app/)'

# 1. Conversions only the seam units make: Qt's, C's and C++'s own, and a
#    byte made a character (QLatin1Char of anything but a character literal,
#    also as a named variable).
raw='\b(fromLatin1|toLatin1|fromLocal8Bit|toLocal8Bit|fromUtf8|toUtf8|fromStdString|toStdString|fromUcs4|fromUtf16|fromWCharArray|toWCharArray|fromRawData|QStringDecoder|QStringEncoder|QStringConverter|QTextCodec|QTextDecoder|QTextEncoder|QTextStream|QLatin1String|QLatin1StringView|QUtf8StringView|QAnyStringView|qPrintable|qUtf8Printable|asprintf|vasprintf|decodeName|encodeName|iconv|iconv_open|mbstowcs|wcstombs|mbrtowc|wcrtomb|mbtowc|wctomb|mbsrtowcs|wcsrtombs|wstring_convert|codecvt[A-Za-z_0-9]*)\b|\bQLatin1Char\s*[({]\s*(?!'"'"'(\\.|[^\\'"'"'])'"'"'\s*[)}])|\bQLatin1Char\s+\w+\s*[({=]\s*(?!'"'"'(\\.|[^\\'"'"'])'"'"'\s*[)};,])|\bQUrl\s*::\s*fromPercentEncoding\b'
# 1b. Bytes given to tr() as the program's words (anything but a literal,
#     also on the next line where the call is wrapped), and a QVariant read
#     back as a QString (a QByteArray in it reads as UTF-8).
whole='\btr\s*\(\s*(?!")[^)\s]|\bQVariant\s*(::\s*fromValue\s*(<[^<>;]*>)?\s*)?[({][^;{}]*?[)}]\s*\.\s*(toString|value\s*<\s*QString\s*>)\s*\('
# 2. The code-page converters and their headers, out of the windows' reach.
converters='\b(ToUnicode|FromUnicode|ByteToUnicode|UnicodeToByte|OpenDocumentText|RecodeBytes|TCharsetDecoder|TCharsetCodec|FromCharset|FromLatin1Charset|CodePageCharset|ReadsAsCodePage|FromDocBytes|ToDocBytes)\b|#\s*include\s*[<"]foundation/(CodePage|TextConvert)\.h[>"]'
# 3. The build's rules, never switched off in a source, and no deprecation
#    silenced there: in window code that is what refuses a char taken as a
#    character, and a header silences it in every unit that includes it.
guards='^\s*#\s*(undef|define)\s+(TAVORA_WINDOW_CODE|QT_RESTRICTED_CAST_FROM_ASCII|QT_NO_CAST_FROM_ASCII|QT_ASCII_CAST_WARNINGS|QT_ASCII_CAST_WARN|QT_NO_DEPRECATED_WARNINGS|Q_DECL_DEPRECATED(_X)?)\b|\bdiagnostic\s+(ignored|warning)\b.*-W(no-)?(error=)?(deprecated|everything)|^\s*#\s*pragma\s+(clang|GCC)\s+system_header\b|\b(QT_WARNING_DISABLE_DEPRECATED|QT_IGNORE_DEPRECATIONS)\b'
# ... nor by the build: no flag or definition that silences them, anywhere.
silencers='(-Wno-(error=)?deprecated|-Wno-everything|\bQT_NO_DEPRECATED_WARNINGS\b)'

# Every file of the tree, names separated by NUL, as git and find give them
# unquoted.
all_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . -path ./build -prune -o -path './build-*' -prune -o -type f -print0 | sed -z 's|^\./||'
    fi
}

# Every file of the program, whatever its name, in one pass. A line continued
# with "\" is read with the next, so no name is split to hide; a call whose
# arguments go on on the next line is read with them.
failed=0
if ! {
    all_files |
        SEAM="$seam_units" WINDOW="$window_code" RAW="$raw" WHOLE="$whole" CONV="$converters" GUARDS="$guards" perl -e '
            my ($seam, $window) = (qr/$ENV{SEAM}/, qr/$ENV{WINDOW}/);
            my ($raw, $whole, $conv, $guards) = (qr/$ENV{RAW}/, qr/$ENV{WHOLE}/, qr/$ENV{CONV}/, qr/$ENV{GUARDS}/);
            # What holds no program source: tests, builds, the fuzz corpus,
            # scripts, data, documents and the build description.
            my $skip = qr{^(tests|build[^/]*|tools|data|docs|\.ci)/|^fuzz/corpus/|(^|/)(CMakeLists\.txt|[^/]*\.(cmake|md|sh|py|sh\.in)|\.clang-format|\.gitignore|\.gitattributes)$};
            # The code-page converters, and which of their arguments is the page.
            my %page = (ToUnicode => [1], FromUnicode => [1], ByteToUnicode => [1], UnicodeToByte => [1],
                        RecodeBytes => [1, 2]);
            my $bad = 0;
            my %seen;
            sub say_hit {
                my ($f, $what, $n, $line) = @_;
                $line = substr($line, 0, 300) . " ..." if length($line) > 300;
                print STDERR "check-text-seam: $f:$n: $what\n  $line\n";
                $bad = 1;
            }
            local $/ = "\0";
            while (my $f = <STDIN>) {
                chomp $f;
                next if $f eq "" || $seen{$f}++ || $f =~ $skip || -l $f || !-f $f;
                open(my $in, "<", $f) or next;
                my @lines = map { s/\r?\n\z//r } do { local $/ = "\n"; <$in> };
                close $in;
                next if grep { /\0/ } @lines;  # binary
                my $own = scalar($f =~ $seam);
                my $win = scalar($f =~ $window);
                # Logical lines: a "\" continuation joins the next line as it
                # is; a line left inside an open call (more "(" than ")",
                # strings and comments aside) or ending in "::", "." or "->",
                # and a line that starts by going on with one, join it without
                # the blanks between.
                my (@text, @first);
                my ($join, $depth) = (0, 0);
                for my $i (0 .. $#lines) {
                    my $l = $lines[$i];
                    my $cont = $l =~ s/\\\z//;
                    if (@text && ($join || $l =~ /^\s*(\.|->|::|\))/)) {
                        $l =~ s/^\s+// unless $join == 1;
                        $text[-1] .= $l;
                    } else {
                        push @text, $l;
                        push @first, $i + 1;
                        $depth = 0;
                    }
                    my $code = $l =~ s{"(?:\\.|[^"\\])*"|\x27(?:\\.|[^\x27\\])*\x27}{}gr =~ s{//.*}{}r;
                    $depth += ($code =~ tr/(//) - ($code =~ tr/)//);
                    $depth = 0 if $depth < 0;
                    $join = $cont ? 1 : ($depth > 0 || $l =~ /(::|\.|->)\s*\z/) ? 2 : 0;
                    $text[-1] =~ s/\s+\z// if $join == 2;
                }
                # Switches are read as the preprocessor reads them: line by
                # line, a "\" continuation joined.
                my ($directive, $from) = ("", 0);
                for my $i (0 .. $#lines) {
                    $from = $i + 1 if $directive eq "";
                    my $l = $lines[$i];
                    $directive .= $l =~ s/\\\z//r;
                    next if $l =~ /\\\z/;
                    say_hit($f, "switches off a rule of the text seam", $from, $directive) if $directive =~ $guards;
                    $directive = "";
                }
                for my $k (0 .. $#text) {
                    my ($line, $n) = ($text[$k], $first[$k]);
                    say_hit($f, "turns bytes into text (or back) on its own; use a named crossing", $n, $line)
                        if !$own && ($line =~ $raw || $line =~ $whole);
                    say_hit($f, "is window code and converts with a code page of its own", $n, $line)
                        if $win && $line =~ $conv;
                    next if $own;
                    while ($line =~ /\b(ToUnicode|FromUnicode|ByteToUnicode|UnicodeToByte|RecodeBytes)\s*(\((?:[^()]++|(?2))*\))/g) {
                        my ($name, $args) = ($1, substr($2, 1, -1));
                        $args =~ s/"(?:\\.|[^"\\])*"//g;
                        $args =~ s/\x27(?:\\.|[^\x27\\])*\x27//g;
                        1 while $args =~ s/\([^()]*\)|\{[^{}]*\}|\[[^\[\]]*\]|<[^<>()]*>//g;
                        my @parts = split /,/, $args, -1;
                        for my $at (@{$page{$name}}) {
                            my $cp = $at < @parts ? $parts[$at] : "";
                            if ($cp =~ /^\s*(\d+|DefaultCodePage|tavora::DefaultCodePage)?\s*\z/) {
                                say_hit($f, "converts with a code page fixed at the call; take the page of where the text lives",
                                        $n, $line);
                                last;
                            }
                        }
                    }
                }
            }
            exit $bad;'
}; then
    failed=1
fi

# The build sets the rules: every window library, the program and its media
# module get TAVORA_WINDOW_CODE, QT_ASCII_CAST_WARNINGS and deprecations as
# errors; every library gets QT_RESTRICTED_CAST_FROM_ASCII.
rules=cmake/TavoraLayer.cmake
if ! grep -q 'target_compile_definitions(${target} PRIVATE QT_RESTRICTED_CAST_FROM_ASCII)' "$rules" ||
    ! grep -q 'target_compile_definitions(${target} PRIVATE TAVORA_WINDOW_CODE)' "$rules" ||
    ! grep -q 'target_compile_definitions(${target} PRIVATE QT_ASCII_CAST_WARNINGS)' "$rules" ||
    ! grep -q 'target_compile_options(${target} PRIVATE -Werror=deprecated-declarations)' "$rules" ||
    ! grep -q 'name MATCHES "widgets$" OR name STREQUAL "controls" OR name STREQUAL "shell"' "$rules" ||
    ! grep -q 'tavora_text_rules(tavora WINDOWS)' app/CMakeLists.txt ||
    ! grep -q 'tavora_text_rules(tavora-media-player WINDOWS)' editor/CMakeLists.txt; then
    echo "check-text-seam: the build no longer sets the text seam's rules (cmake/TavoraLayer.cmake," \
        "app/CMakeLists.txt, editor/CMakeLists.txt)" >&2
    failed=1
fi
# Nor does the build silence a deprecation anywhere: a flag set for the tree
# or a folder reaches window code as well.
while IFS= read -r -d '' f; do
    case "$f" in build*/*) continue ;; esac
    case "${f##*/}" in CMakeLists.txt | *.cmake | *.cmake.in | CMakePresets.json) ;; *) continue ;; esac
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    if grep -nE "$silencers" "$f" >&2; then
        echo "check-text-seam: $f silences deprecations, which window code must see as errors" >&2
        failed=1
    fi
done < <(all_files)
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
