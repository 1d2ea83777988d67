#pragma once
// Small helpers the import and export tests share.

#include <string>

#include "convert/uOKWhtmlImport.h"
#include "document/uOKWset.h"

namespace tavora::testkit {

// How often `what` occurs in `text`, occurrences not overlapping.
inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Translates a source as the import driver does: as a page in `folder`,
// read from there (no folder: without a page). `keep`, when given, is the
// importer used, so that a test can look at its state afterwards.
inline std::string Translate(TOKWset& set, const std::string& source, const std::string& folder = "",
                             TOKWtoHtml* conv = nullptr, THtmlImport* keep = nullptr) {
    THtmlImport own(set, conv);
    THtmlImport& imp = keep ? *keep : own;
    imp.Start(source, folder.empty() ? std::string() : folder + "/page.htm", folder);
    while (!imp.Done()) imp.TranslateHtmlToken();
    imp.Finish();
    return imp.Out;
}

}  // namespace tavora::testkit
