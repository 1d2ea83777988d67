// The values of an object's status byte (record offset 4), named per kind.
//
// The byte is the free marker of most kinds and their sub-kind: a special
// link's action, a small object's role, a form field's element. Each kind has
// its own values, so the names live in a namespace per kind that mirrors the
// record layouts of uOKWrecord.h (status::small::Anchor, status::field::Floating).
// The enums are unscoped on purpose: they compare with and are stored as
// the byte itself (TOKWoggetto::Status, SetStatus). The numbers are the file
// format and never change. NewOf and FreeOf give, by kind, the status a new
// object starts with and the one that marks a free object.
#pragma once

#include <cstdint>

#include "foundation/u3Const.h"

namespace tavora::status {

namespace page {  // testoHtml
enum TStatus : std::uint8_t { InUse = 0, Free = 3 };
}

namespace link {  // internetLink; reading classifies older records by the address
enum TStatus : std::uint8_t { New = 4, Free = 5, Hypertext = 6, Http = 7, Mail = 8 };
}

namespace file {  // zipLink and genLink
enum TStatus : std::uint8_t { InUse = 4, Free = 5 };
}

namespace image {  // immagine and mappaClic
enum TStatus : std::uint8_t { InUse = 0, Free = 3 };
}

namespace prog {  // programma
enum TStatus : std::uint8_t { InUse = 0, Free = 1 };
}

namespace table {  // tabellaHtml
enum TStatus : std::uint8_t { Free = 0, InUse = 2 };
}

namespace fmap {  // mappaFrame
enum TStatus : std::uint8_t { Free = 1, InUse = 2 };
}

namespace slink {  // speclink: the action
enum TStatus : std::uint8_t {
    Free = 0,
    ShowPage = 1,  // jump to the target, opened as the jump kind says
    CloseWindow = 2,
    Search = 3,  // the keywords window
    Previous = 4,
    Next = 5,
    AutoImport = 6,  // the page whose export name the main block holds
    CartItem = 7,
    PrintFrame = 8,
    PrintNamedFrame = 9,
    Plugin = 10,
    ShowCart = 11,
};
}

namespace small {  // shortObj
enum TStatus : std::uint8_t {
    Free = 0,
    New = 1,
    PlaceholderPanel = 5,
    Comment = 10,  // also the text of the page-order and custom-objects trees
    HtmlCode = 11,
    ProgramCode = 12,
    Reference = 13,  // the object whose id the record holds
    Anchor = 14,
    LinkPlaceholder = 15,
    // Placeholders of a raw-HTML panel; the first four name an object of the
    // panel's master document.
    ImageRef = 21,
    PageOrLinkRef = 22,
    PageText = 23,
    MasterRef = 24,
    SizeX = 25,
    SizeY = 26,
    Parameter = 27,
    FileRef = 28,
};
}

namespace proto {  // custom: the component kind chosen in the library
enum TStatus : std::uint8_t {
    Free = 0,
    Hidden = 1,
    Sizeable = 2,
    EditBox = 3,
    Memo = 4,
    Radio = 5,
    Check = 6,
    List = 7,
    Combo = 8,
    Text = 9,
};
}

namespace db {  // dbloc
enum TStatus : std::uint8_t { Free = 0, InUse = 7 };
}

// immagineNew, stileParagrafo, fontFace and formato are only free or in use.
namespace inuse {
enum TStatus : std::uint8_t { Free = 0, InUse = 1 };
}

namespace field {  // inputStat: the element
enum TStatus : std::uint8_t {
    Free = 0,
    Edit = 1,
    Password = 2,
    FileBox = 3,
    TextArea = 4,
    Hidden = 5,
    Radio = 6,
    Check = 7,
    List = 8,
    Combo = 9,
    Floating = 18,  // a floating frame showing a page
};
}

namespace dyn {  // inputDin: the server-side element
enum TStatus : std::uint8_t { Free = 0, Edit = 1, Memo = 2, List = 6, Combo = 7, LiveList = 11, ServerHtml = 12 };
}

namespace button {  // bottoneCGI: the button type
enum TStatus : std::uint8_t { Free = 0, Submit = 1, Image = 2, Reset = 3, Clear = 4 };
}

namespace form {  // inizioForm: the method
enum TStatus : std::uint8_t { Free = 0, Get = 1, Post = 2, NoAction = 3, Mail = 4, Save = 5 };
}

namespace media {  // multiMedia
enum TStatus : std::uint8_t {
    Free = 0,
    Sound = 1,  // 1 and 2 are sound
    LastSound = 2,
    Video = 3,  // 3 and 4 are video
    LastVideo = 4,
    Embedded = 5,  // Java, ActiveX or another embedded element
    Instance = 6,  // a placed custom component
};
}

// The status a new object of the kind starts with; -1 keeps the one it has.
inline constexpr int NewOf(TOggettiHel kind) {
    switch (kind) {
        case testoHtml: return page::InUse;
        case internetLink: return link::New;
        case genLink: return file::InUse;
        case immagine: return image::InUse;
        case tabellaHtml: return table::InUse;
        case mappaFrame: return fmap::InUse;
        case speclink: return slink::ShowPage;
        case shortObj: return small::New;
        case custom: return proto::Hidden;
        case dbloc: return db::InUse;
        case immagineNew:
        case stileParagrafo:
        case fontFace:
        case formato: return inuse::InUse;
        case inputStat: return field::Edit;
        case inputDin: return dyn::Edit;
        case bottoneCGI: return button::Submit;
        case inizioForm: return form::Get;
        case multiMedia: return media::Sound;
        default: return -1;
    }
}

// The status that marks a free object of the kind; -1 for the kinds that
// are never free (a keyword is free by its name).
inline constexpr int FreeOf(TOggettiHel kind) {
    switch (kind) {
        case testoHtml: return page::Free;
        case internetLink: return link::Free;
        case genLink: return file::Free;
        case immagine: return image::Free;
        case programma: return prog::Free;
        case tabellaHtml: return table::Free;
        case mappaFrame: return fmap::Free;
        case speclink: return slink::Free;
        case shortObj: return small::Free;
        case custom: return proto::Free;
        case dbloc: return db::Free;
        case immagineNew:
        case stileParagrafo:
        case fontFace:
        case formato: return inuse::Free;
        case inputStat: return field::Free;
        case inputDin: return dyn::Free;
        case bottoneCGI: return button::Free;
        case inizioForm: return form::Free;
        case multiMedia: return media::Free;
        default: return -1;  // zipLink, mappaClic, spazio4, spazio5, none and testoHtmlRtf
    }
}

}  // namespace tavora::status
