// The page writers: body walk, objects, whole pages, framesets and redirect
// pages. What they must do (one page at a time, on the GUI thread):
//   WriteBody      walks the page's tagged text and writes its HTML; links
//                  through LinkOpenTag, names through PageHref, document
//                  text through the encoders of uOKWhtmlText.h.
//   WritePage      head, marker (PageMarker), style sheet link
//                  (StyleSheetName), scripts by flags, head items, body;
//                  keeps the page on the body stack (TBodyGuard).
//   WriteFrameset  the frame map's tree through TNonVisCornice::WriteHtml
//                  with a TFramePageNamer.
//   WriteRedirectPage  under RedirectFileName, joined by ExportTarget.
// Until they are built they write nothing.
#include "convert/uOKWtoHtml.h"

namespace tavora {

void TOKWtoHtml::WriteBody(TStream&, int, bool, int&, THtmlContext&, TOKWoggetto&) {}

void TOKWtoHtml::WritePage(TOKWoggetto& page, TStream&, TObjectList*, TObjectList&, int mode) {
    WriterMode = mode;
    (void)page;
}

void TOKWtoHtml::WriteFrameset(TOKWoggetto&, TStream&, TObjectList*) {}

std::string TOKWtoHtml::WriteRedirectPage(TOKWoggetto&, const std::string&) { return {}; }

}  // namespace tavora
