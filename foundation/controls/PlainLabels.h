// Every label of the program, tool tips included, shows its text as written.
// Left to itself, Qt guesses whether a label's text is markup ("<b>" or any
// "<" before a letter is enough), and a label that shows a page's title, a
// file's name or a server's answer would draw part of it bold, drop what
// looks like a tag, or load and show a picture of the disk that an "<img>"
// in the text names. A label whose format is left to that guess takes its
// text as plain text as soon as it is polished (before it is shown, sized
// or painted); a label that holds markup the program writes itself says so
// with Qt::RichText, and keeps it.
#pragma once

namespace tavora {

// Called once at start, before the first window; later calls do nothing.
void InstallPlainLabels();
// Ends it again (tests).
void RemovePlainLabels();

}  // namespace tavora
