// Plug-ins: external programs their installers register in the option store
// (the user's, else the machine's), one key per plug-in below the key of its
// kind. At start the main window lists them in the menus, tool-button
// drop-downs and pop-ups of their kind; choosing one runs it through the
// program runner, which takes its result back: a picture for the selected
// text, an edited picture, or the code of a special link.
//
// Every menu item carries its plug-in's number among the accepted plug-ins of
// its kind (skipped keys take none) in its data.
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/u3RunApp.h"
#include "dialogs/widgets/u3bottoni.h"
#include "dialogs/widgets/u3editImgF.h"
#include "dialogs/widgets/u3immaginiF.h"
#include "convert/uOKWtoHtml.h"
#include "document/uOKWlinkPlugin.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWTextAttributes.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWvisu.h"
#include "platform/TextBytes.h"
#include "foundation/controls/DialogsNew.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"
#include "foundation/uMessageText.h"
#include "foundation/uRegOptions.h"
#include "platform/Environment.h"
#include "shell/uMainForm.h"

namespace tavora {

namespace {

constexpr const char* fPlugins = "plugins";
constexpr const char* SelectTextFirst = "Select a text block, please.";
// The caption an object plug-in draws when no text is selected.
constexpr const char* ObjectTestText = "TestTextPleaseDisregard";

// The lists hold each value as the text it is: a program path is a file
// name, parameters and key names are what installers register, in the
// user's code page (LocalText).
QString PathText(const std::string& bytes) { return FromFileName(bytes); }
// The way back from PathText: LoadPlugins stores paths as QString, and a run or a borrowing window
// needs the bytes again. Paths must go through this pair and not through LocalText and LocalBytes,
// which serve parameters and key names.
std::string PathBytes(const QString& text) { return ToFileName(text); }

// Compares byte by byte and folds only A to Z, so the result does not depend on the locale:
// "Clock" equals "CLOCK", while accented letters in the code page must match exactly. Names of
// different length never match.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One argument for SplitParameters whatever it holds: quoted, with each quote
// inside tripled.
std::string QuotedArgument(const std::string& text) {
    std::string quoted = "\"";
    // A caption such as a"b comes out as "a"""b" with the outer pair added; text without quotes is
    // only wrapped, and empty text gives a pair of quotes, so the argument keeps its place.
    for (char c : text) quoted += c == '"' ? std::string("\"\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The plug-in's program and fixed parameters by the item's number (text,
// image and object lists hold two strings per plug-in); false when the
// number is out of the list.
bool PluginStrings(const TPluginKind& kind, const QAction* item, std::string& path, std::string& parameters) {
    if (!item) return false;
    const qsizetype tag = item->data().toInt();
    // Plug-in n owns strings 2n and 2n+1, and the test is on the second of them. With two plug-ins
    // there are four strings: number 1 reaches index 3 and passes, number 2 would need index 5 and
    // is refused.
    if (tag < 0 || tag * 2 + 1 >= kind.strings.size()) return false;
    path = PathBytes(kind.strings[tag * 2]);
    parameters = LocalBytes(kind.strings[tag * 2 + 1]);
    return true;
}

// Clears the idle flag for a run and sets it again however the run ends.
struct TBusy {
    // Refers to the form's own flag, which must outlive this object. Declare it as a named local:
    // an unnamed temporary would set the flag again at the end of its own statement, before the
    // run starts.
    bool& ready;
    explicit TBusy(bool& flag) : ready(flag) { ready = false; }
    ~TBusy() { ready = true; }
};

}  // namespace

// ---- discovery -----------------------------------------------------------------

void TMainForm::LoadPlugins() {
    // One row of the table that drives the loop below. A null button means the kind has no
    // tool-button drop-down, and a null handler leaves the choice to the loop or to other windows.
    struct Kind {
        const char* key;
        TPluginKind* list;
        const char* button;
        QMenu** buttonPopup;
        void (TMainForm::*handler)(QAction*);
        std::vector<const char*> menus;         // menu items made under these
        std::vector<const char*> placeholders;  // hidden when the kind has names
    };
    // The order inside the PluginLink row matters: the first menu gets the handler for selected
    // text and the second the one for pictures, which is why its own handler is null.
    const Kind kinds[] = {
        {"PluginText",
         &PluginText,
         "BPluginText",
         &PluginTextPopup,
         &TMainForm::RunTextPlugin,
         {"PluginText1"},
         {"FPluginText1"}},
        {"PluginImage",
         &PluginImage,
         "BPluginImg",
         &PluginImagePopup,
         &TMainForm::RunImagePlugin,
         {"PluginImg1"},
         {"FPluginImg1"}},
        {"PluginObj",
         &PluginObj,
         "BPluginObj",
         &PluginObjButtonPopup,
         &TMainForm::RunObjectPlugin,
         {"PluginObj1"},
         {"FPluginObj1"}},
        {"PluginHTMLpost", &PluginHTMLpost, nullptr, nullptr, nullptr, {}, {}},
        {"PluginLink",
         &PluginLink,
         nullptr,
         nullptr,
         nullptr,
         {"Pluginlink1", "Pluginlink2"},
         {"FPluginlink1", "FPluginlink2"}},
    };
    // Takes the form's pointer by reference, so the new menu is stored in the member itself, and a
    // pop-up that already exists is reused. The form owns the menu as its parent.
    auto newPopup = [this](QMenu*& popup, const char* name) {
        if (!popup) {
            popup = new QMenu(this);
            popup->setObjectName(FromUtf8(name));
        }
        return popup;
    };
    for (const Kind& kind : kinds) {
        const std::vector<std::string> names = PluginKeyNames(kind.key);
        QAction* button = kind.button ? Action(kind.button) : nullptr;
        // A kind without keys makes no pop-up and keeps its placeholders visible; only its tool
        // button disappears. Its lists stay as they were, so the hand-over at the end can pass an
        // empty list and a null pop-up.
        if (names.empty()) {
            if (button) button->setVisible(false);
            continue;
        }
        QMenu* dropDown = nullptr;
        if (button) {
            dropDown = newPopup(*kind.buttonPopup, kind.list == &PluginText    ? "PluginTextPopup"
                                                   : kind.list == &PluginImage ? "PluginImagePopup"
                                                                               : "PluginObjButtonPopup");
            // The drop-down can only hang on the widget the tool bar made for the action, so it is
            // attached only when the action's parent is that bar.
            if (auto* bar = qobject_cast<QToolBar*>(button->parent()))
                if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(button))) {
                    tool->setMenu(dropDown);
                    // This mode gives the button a separate arrow for the list, so a click on the
                    // button's main part still triggers its own action.
                    tool->setPopupMode(QToolButton::MenuButtonPopup);
                }
        }
        // Pop-ups whose items other windows give a meaning.
        QMenu* plain = kind.list == &PluginObj        ? newPopup(PluginObjPopup, "PluginObjPopup")
                       : kind.list == &PluginHTMLpost ? newPopup(PluginHTMLpostPopup, "PluginHTMLpostPopup")
                                                      : nullptr;
        // Counts accepted plug-ins only and goes up together with the string list, because the
        // number in an item is later used as a position in that list.
        int index = 0;
        for (const std::string& name : names) {
            const std::string sub = std::string(kind.key) + "\\" + name;
            const std::string caption = ReadPluginValue(sub, "effectName");
            // The skip must come before anything is appended. With keys A, B and C where A has no
            // effectName, B becomes 0 and C becomes 1, so the path of C is at string 2 and its
            // parameters at string 3.
            if (caption.empty()) continue;
            if (kind.list == &PluginLink) {
                // Link plug-ins store one string each, the key name, so their number is the list
                // index itself. Path and parameters are read from the store when the plug-in runs.
                kind.list->strings << LocalText(name);
            } else {
                kind.list->strings << PathText(ReadPluginValue(sub, "effectPath"))
                                   << LocalText(ReadPluginValue(sub, "effectPars"));
                // This kind has three strings per plug-in, so PluginStrings and the pairs helper
                // below, which both step by two, do not fit its list.
                if (kind.list == &PluginHTMLpost)
                    kind.list->strings << LocalText(LowerAZ(ReadPluginValue(sub, "Kind")));
            }
            // The references captured here are used only within the current pass. The connected
            // lambda outlives the loop and therefore copies item and handler; the number is kept
            // by value in the item's data.
            auto make = [&](QMenu* menu, void (TMainForm::*handler)(QAction*)) {
                QAction* item = AddItem(menu, nullptr, "", fPlugins);
                item->setText(LocalText(caption));
                item->setData(index);
                if (handler)
                    connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
                return item;
            };
            QAction* first = nullptr;
            for (std::size_t m = 0; m < kind.menus.size(); ++m) {
                QMenu* menu = Menu(kind.menus[m]);
                if (!menu) continue;
                // Both link menus show the same plug-ins under the same numbers; only the position
                // of the menu in the table decides whether the item works on text or on a picture.
                auto handler = kind.list != &PluginLink ? kind.handler
                               : m == 0                 ? &TMainForm::RunLinkPluginOnText
                                                        : &TMainForm::RunLinkPluginOnPicture;
                QAction* item = make(menu, handler);
                if (!first) first = item;
            }
            if (dropDown) {
                QAction* item = make(dropDown, kind.handler);
                if (!first) first = item;
            }
            if (plain) {
                QAction* item = make(plain, nullptr);
                if (!first) first = item;
            }
            // Pushed even when no menu was found and first is still null, so that items and
            // accepted numbers stay in step.
            kind.list->items.push_back(first);
            ++index;
        }
        for (const char* placeholder : kind.placeholders)
            if (QAction* item = Action(placeholder)) item->setVisible(false);
    }

    // The windows that borrow the lists: the form-button window runs text
    // plug-ins from the text drop-down, the image window object plug-ins
    // from the object pop-up.
    auto pairs = [](const TPluginKind& kind) {
        // Pair n belongs to plug-in n, so the numbers in the items of the pop-ups passed along
        // also index this list. It suits only kinds with two strings per plug-in.
        std::vector<std::pair<std::string, std::string>> list;
        for (qsizetype i = 0; i + 1 < kind.strings.size(); i += 2)
            list.emplace_back(PathBytes(kind.strings[i]), LocalBytes(kind.strings[i + 1]));
        return list;
    };
    // Has to follow the loop: only then are the lists complete and the pop-up pointers set.
    TFbottoni::SetTextPlugins(pairs(PluginText), PluginTextPopup);
    TFimmagini::SetObjectPlugins(pairs(PluginObj), PluginObjPopup);
    SetFeatureBuilt(fPlugins);
}

// ---- text and object plug-ins ------------------------------------------------------

namespace {

// The selected text of the active text box. Empty, after the information
// box when asked, when nothing is selected; empty and quiet when reading
// it failed.
std::string SelectedTextOf(TOKWTextAttributes& attributes, bool& failed) {
    // The flag separates two empty results. With nothing selected, the text plug-in shows a
    // message and the object plug-in uses its test text; after a failed read both give up
    // silently.
    failed = false;
    try {
        return attributes.GetSelectedText();
    } catch (...) {
        failed = true;
        return {};
    }
}

}  // namespace

// Shared end of the text and object commands. Each kind numbers its items separately, so kind must
// match the menu the item came from, or the number would pick a program from the wrong list. An
// unknown number ends the call before the busy flag is touched.
void TMainForm::RunGraphicTextPlugin(TExternalRunKind kind, QAction* item, const std::string& caption,
                                     TOKWTextAttributes& attributes, const TOKWboxView* box) {
    std::string path, parameters;
    if (!PluginStrings(kind == TExternalRunKind::TextPlugin ? PluginText : PluginObj, item, path, parameters)) return;
    const TFontStyles style = attributes.GetStyle();
    const std::string font = attributes.GetName();
    const std::int32_t size = attributes.GetSize();
    const std::uint32_t color = std::uint32_t(attributes.GetColor());
    // Only the low 24 bits are kept: 0xFF102030 becomes 0x102030. Without a box the background is
    // white.
    const std::uint32_t background = box ? std::uint32_t(box->BackgroundColor) & 0xFFFFFFu : 0xFFFFFFu;
    const bool bold = (style & fsBold) != 0, italic = (style & fsItalic) != 0;
    TBusy busy(Ready);
    // For a debug program the command line is displayed instead of run. The busy flag is already
    // cleared, so it covers the message box as well.
    if (IsDebugProgram(path)) {
        // What the plug-in would get, written as one command line.
        ShowInfo(DebugProgramText(path, parameters + " /Icaption=\"" + DoubleQuotes(caption) + "\" /Ifont=\"" + font +
                                            "\" /Isize=" + std::to_string(size) + " /Icolor=#" + ColorToHex(color) +
                                            " /Ibg=#" + ColorToHex(background) + " /Ib=" + (bold ? "1" : "0") +
                                            " /Ii=" + (italic ? "1" : "0") + " "));
        return;
    }
    TFeditImg runner(this);
    runner.Kind = kind;
    runner.ProgramPath = path;
    runner.Parameters = parameters;
    // The caption and font name are single arguments as they stand.
    runner.ExtraArguments = GraphicTextParams(caption, font, size, color, background, bold, italic);
    RunModal(runner);
}

void TMainForm::RunTextPlugin(QAction* item) {
    if (HelpMode) return;
    // A visible form-button window takes precedence over the editor. It received the same list and
    // drop-down from LoadPlugins, so the item's number is valid there too.
    TFbottoni* window = TFbottoni::Current();
    if (window && window->isVisible()) {
        window->RunTextPlugin(item);
        return;
    }
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    QObject* active = frameSet->ActiveControl();
    auto* box = dynamic_cast<TOKWboxView*>(active);
    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
    std::string text;
    if (attributes) {
        bool failed = false;
        text = SelectedTextOf(*attributes, failed);
        // The message appears only when a text box is active and nothing is selected. With another
        // control active, or after a failed read, the command just returns the focus.
        if (text.empty() && !failed) ShowInfo(SelectTextFirst);
    }
    if (text.empty()) {
        frameSet->FocusFrameSet();
        return;
    }
    RunGraphicTextPlugin(TExternalRunKind::TextPlugin, item, text, *attributes, box);
    // The frame set is asked for again because the modal run lets other events through; the
    // pointer taken before it is not relied on.
    if (TOKWCustomFrameSet* after = FrameSet()) after->FocusFrameSet();
}

void TMainForm::RunObjectPlugin(QAction* item) {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
    if (!attributes) {
        frameSet->FocusFrameSet();
        return;
    }
    bool failed = false;
    std::string text = SelectedTextOf(*attributes, failed);
    if (failed) {
        frameSet->FocusFrameSet();
        return;
    }
    // Unlike a text plug-in, an object plug-in also runs without a selection. This must come after
    // the test for a failed read, which would otherwise look like an empty selection.
    if (text.empty()) text = ObjectTestText;
    RunGraphicTextPlugin(TExternalRunKind::ObjectPlugin, item, text, *attributes, box);
    if (TOKWCustomFrameSet* after = FrameSet()) after->FocusFrameSet();
}

// ---- image plug-ins ----------------------------------------------------------------

void TMainForm::RunImagePlugin(QAction* item) {
    if (HelpMode) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    QObject* active = frameSet->ActiveControl();
    // With no active control, the control a pop-up menu last opened on is used. A click area then
    // stands for the picture it lies on, and anything that is not a picture with an object ends
    // the command.
    if (!active) active = PopupControl.data();
    if (auto* zone = qobject_cast<TZadZona*>(active)) active = zone->Image();
    auto* picture = qobject_cast<TZadImage*>(active);
    if (!picture || !picture->Object()) return;
    std::string path, parameters;
    if (!PluginStrings(PluginImage, item, path, parameters)) return;
    {
        TBusy busy(Ready);
        if (IsDebugProgram(path)) {
            ShowInfo(DebugProgramText(path, parameters));
            return;
        }
        TFeditImg runner(this);
        runner.Kind = TExternalRunKind::ImagePlugin;
        runner.PageImage = picture->Object();
        // Reads the image through PageImage, so that field must be set first.
        runner.Image = runner.PageImage->GetImage();
        runner.ProgramPath = path;
        runner.Parameters = parameters;
        RunModal(runner);
    }
    if (TOKWCustomFrameSet* after = FrameSet()) after->FocusFrameSet();
}

// ---- link plug-ins -------------------------------------------------------------------

TOKWoggetto* TMainForm::RunLinkPlugin(TOKWoggetto* linkObj, const QString& name, bool& done) {
    // Contract for callers: done becomes true only after an accepted run that left a link object.
    // A given linkObj is returned on every path; with a null one the caller gets either null or,
    // when done, a new link it must take over.
    done = false;
    std::string plugin = LocalBytes(name);
    // An existing link names its plug-in in its main block, and that name replaces the argument.
    // The argument counts for new links and for links whose block cannot be loaded.
    if (linkObj && linkObj->LoadMainBlock() && linkObj->MainBlock())
        plugin = TLinkPluginText::Parse(linkObj->MainBlock()->Bytes()).PluginName;
    // The name may come from a document: only a plug-in this user has
    // listed may run, under the spelling it was listed with.
    std::string listed;
    // The loop has no break, so if two entries differ only in case the later one is used.
    for (const QString& entry : PluginLink.strings)
        if (SameNameNoCase(LocalBytes(entry), plugin)) listed = LocalBytes(entry);
    if (listed.empty()) {
        ShowError("The link plugin \"" + plugin + "\" is not installed.");
        return linkObj;
    }
    const std::string path = ReadPluginValue("PluginLink\\" + listed, "effectPath");
    if (path.empty()) return linkObj;
    const std::string parameters = ReadPluginValue("PluginLink\\" + listed, "effectPars");
    TOKWtesto* page = CurrentPageText();
    const std::string html = SlashesToBackslashes(page ? mainOKWtoHtml().PageFileName(page, wmPage) : std::string());
    TBusy busy(Ready);
    if (IsDebugProgram(path)) {
        ShowInfo(DebugProgramText(path, "/html=" + html + " " + parameters));
        return linkObj;
    }
    TFeditImg runner(this);
    runner.Kind = TExternalRunKind::LinkPlugin;
    runner.ProgramPath = path;
    // The page name is quoted as a whole, so C:\my site\a.htm stays one argument despite its
    // space. The registered parameters are appended unquoted and can therefore split into several.
    runner.Parameters = QuotedArgument("/html=" + html) + " " + parameters;
    runner.PluginName = listed;
    runner.LinkObject = linkObj;
    // Acceptance alone is not enough: the runner must also hold a link object, otherwise the call
    // counts as cancelled and done stays false.
    if (RunModal(runner) != QDialog::Accepted || !runner.LinkObject) return linkObj;
    done = true;
    if (linkObj) {
        mainOKWset().Modified = true;
        return linkObj;
    }
    // The new link goes to whoever puts it on the selection.
    return runner.TakeLinkObject().release();
}

void TMainForm::RunLinkPluginOnText(QAction* item) {
    if (HelpMode || !item) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    QObject* active = frameSet->ActiveControl();
    if (!active) {
        frameSet->FocusFrameSet();
        return;
    }
    auto* box = dynamic_cast<TOKWboxView*>(active);
    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
    QAction* linkButton = Action("LinkButton");
    // The checked state of the link button stands for being inside a link and decides below
    // between editing that link and creating one.
    const bool inLink = linkButton && linkButton->isChecked();
    TOKWoggetto* under = nullptr;
    std::string text;
    if (attributes) {
        bool failed = false;
        text = SelectedTextOf(*attributes, failed);
        if (text.empty() && !failed) {
            // With no selection the command is still allowed inside a special link. The "."
            // assigned below only gets past the test for empty text; it is not handed to a
            // plug-in.
            under = inLink ? attributes->GetLink() : nullptr;
            if (under && under->Kind() == speclink)
                text = ".";
            else
                ShowInfo(SelectTextFirst);
        }
    }
    if (text.empty()) {
        frameSet->FocusFrameSet();
        return;
    }
    const qsizetype tag = item->data().toInt();
    bool done = false;
    {
        TBusy busy(Ready);
        if (inLink) {
            // An existing link is edited whichever plug-in item was chosen, as the item's number
            // is not used here. A failure is swallowed so that the focus still returns to the
            // editor.
            try {
                EditSpecialLink(under ? under : attributes->GetLink());
            } catch (...) {
            }
        } else if (tag >= 0 && tag < PluginLink.strings.size()) {
            TOKWoggetto* link = RunLinkPlugin(nullptr, PluginLink.strings[tag], done);
            // Only a finished run yields a link, and RunLinkPlugin has given up its ownership by
            // then, so the link must be passed on here.
            if (done) ApplyLink(link);
        }
    }
    // Editing leaves done false, so the button flips only for a new link. Calling setChecked does
    // not emit triggered, so the button's command is not started again.
    if (done && linkButton) linkButton->setChecked(!linkButton->isChecked());
    if (TOKWCustomFrameSet* after = FrameSet()) after->FocusFrameSet();
}

void TMainForm::RunLinkPluginOnPicture(QAction* item) {
    if (HelpMode || !item) return;
    TOKWCustomFrameSet* frameSet = FrameSet();
    if (!frameSet) return;
    QObject* active = frameSet->ActiveControl();
    if (!active) {
        frameSet->FocusFrameSet();
        return;
    }
    // A text box goes to the text command before this method clears the busy flag; that command
    // does its own checks and focus handling.
    if (dynamic_cast<TOKWboxView*>(active)) {
        RunLinkPluginOnText(item);
        return;
    }
    const qsizetype tag = item->data().toInt();
    if (tag < 0 || tag >= PluginLink.strings.size()) return;
    const QString name = PluginLink.strings[tag];
    {
        TBusy busy(Ready);
        try {
            if (auto* zone = qobject_cast<TZadZona*>(active)) {
                // An area holds its link itself: an existing one is edited, a new one is set
                // directly on the area and not through the selection.
                if (zone->LinkObject) {
                    EditSpecialLink(zone->LinkObject);
                } else {
                    bool done = false;
                    TOKWoggetto* link = RunLinkPlugin(nullptr, name, done);
                    if (done) zone->SetLink(link);
                }
            } else if (QPointer<TZadImage> picture = qobject_cast<TZadImage*>(active)) {
                // A free picture carries its own link. For an inline one this starts as null and
                // is filled in below, once its character is selected.
                TOKWoggetto* existing = picture->Free ? picture->LinkObject : nullptr;
                if (!picture->Free) {
                    // An inline picture takes its link from its character.
                    if (!SelectObjectInBox(picture)) return;
                    // The active control is read again because the earlier one was the picture,
                    // while the link attributes belong to the text box that now holds the
                    // selection. ApplyLink below relies on that selection too.
                    auto* box = dynamic_cast<TOKWboxView*>(frameSet->ActiveControl());
                    TOKWTextAttributes* attributes = box ? box->GetTextAttributes() : nullptr;
                    existing = attributes ? attributes->GetLink() : nullptr;
                }
                if (existing) {
                    EditSpecialLink(existing);
                } else {
                    bool done = false;
                    TOKWoggetto* link = RunLinkPlugin(nullptr, name, done);
                    if (done) ApplyLink(link);
                }
                try {
                    // The guarded pointer turns null if the picture was deleted during the run or
                    // while the link was applied. The refresh happens after a cancelled run as
                    // well, and its failure is ignored separately.
                    if (picture) picture->RefreshFromObject();
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }
    if (TOKWCustomFrameSet* after = FrameSet()) after->FocusFrameSet();
}

}  // namespace tavora
