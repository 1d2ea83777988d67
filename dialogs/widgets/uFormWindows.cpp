/*
 * Gives form windows their shared steps for editing an object: build or back up the object, check
 * the typed texts, store them, then refresh the visual. Texts pass through the main hypertext's
 * code page in both directions, so the dialog host must have that hypertext set. FormTextsFit
 * belongs before any storing, because it can stop the confirmation. The tab lock keeps its state
 * in a property of the tab widget itself.
 */
#include "dialogs/widgets/uFormWindows.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <QVBoxLayout>

#include "dialogs/uDialogHost.h"
#include "dialogs/widgets/u3wrapper.h"
#include "dialogs/widgets/uPropertyControls.h"
#include "document/uDocText.h"
#include "document/uOKWoggetto.h"
#include "editor/widgets/uOKWvisu.h"
#include "foundation/controls/RvSpin.h"
#include "platform/Streams.h"
#include "platform/TextBytes.h"

namespace tavora {

TWrapperPanel* AddFormHtmlTab(QTabWidget* tabs, ITextMeasurer* measurer, const char* note, const char* mask) {
    TWrapperPanel* panel = nullptr;
    // AddCodeTab fills panel through its reference argument, so the settings below must follow it.
    AddCodeTab(tabs, measurer, "Html", panel);
    panel->SetCaptionText(note);
    panel->SetMainOKWset(DialogHost().MainHypertext());
    panel->SetMask(mask);
    panel->OnGetRif = [](QObject* sender, status::small::TStatus kind, std::int32_t& ref) {
        DialogHost().PickForDialog(sender, kind, ref);
    };
    return panel;
}

// The caller receives a plain pointer and has to register or free the object. Kind and hypertext
// are set before InitNew fills the record.
TOKWoggetto* NewFormObject(TOggettiHel kind) {
    auto* object = new TOKWoggetto;
    object->SetKind(kind);
    object->SetHypertext(DialogHost().MainHypertext());
    object->Release();
    object->InitNew();
    return object;
}

// Call this before the object is changed, and RefreshFormVisual afterwards. An object without a
// TZadVisual is passed over in both.
void BackupFormVisual(TOKWoggetto& object) {
    if (auto* visual = dynamic_cast<TZadVisual*>(object.Visual())) {
        try {
            visual->CreateBackup();
        } catch (...) {
            // The edit goes ahead without its undo step.
        }
    }
}

void RefreshFormVisual(TOKWoggetto& object, bool relayout) {
    auto* visual = dynamic_cast<TZadVisual*>(object.Visual());
    if (!visual) return;
    visual->RefreshFromObject();
    if (relayout) visual->Relayout(true);
}

void StoreFormHtml(TWrapperPanel& panel, TOKWoggetto& object) {
    std::unique_ptr<TMemoryStream> code;
    // A result of zero or less leaves the existing second block as it was.
    if (panel.SaveToStream(code) > 0) object.SetSecondBlock(std::move(code));
}

std::string FormText(const QLineEdit& edit) { return DocumentBytes(DialogHost().MainHypertext(), edit.text()); }

bool FormTextsFit(QWidget& window) {
    // The search goes through nested widgets too and includes the TRvSpinEdit boxes, which are
    // line edits themselves.
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() || !edit->isEnabled() || edit->text().isEmpty()) continue;
        std::string bytes;
        // The label that names the box: its buddy, else the row it stands on.
        QString label;
        for (QLabel* l : window.findChildren<QLabel*>())
            if (l->buddy() == edit) label = l->text();
        if (label.isEmpty())
            if (auto* form =
                    qobject_cast<QFormLayout*>(edit->parentWidget() ? edit->parentWidget()->layout() : nullptr))
                if (auto* l = qobject_cast<QLabel*>(form->labelForField(edit))) label = l->text();
        // Last resort for a box with neither buddy nor form row: its placeholder, then its object
        // name. The marks are stripped next, so "&Name:" is reported as "Name".
        if (label.isEmpty()) label = edit->placeholderText().isEmpty() ? edit->objectName() : edit->placeholderText();
        label.remove(u'&');
        while (label.endsWith(u':')) label.chop(1);
        if (!AcceptFieldText(DialogHost().MainHypertext(), edit->text(), ToUtf8(label.trimmed()), bytes)) {
            edit->setFocus();
            return false;
        }
    }
    return true;
}

void SetFormText(QLineEdit& edit, const std::string& text) {
    // The limit is raised before setText, which would cut the text otherwise: with a limit of 30
    // and 45 stored characters it becomes 45, and stays so for later typing.
    const QString shown = ShownText(DialogHost().MainHypertext(), text);
    // A longer stored text stays whole: the limit is for typing.
    if (shown.size() > edit.maxLength()) edit.setMaxLength(int(shown.size()));
    edit.setText(shown);
}

namespace {
constexpr const char* LockedProperty = "tavoraLockedTab";  // the tab kept, -1 when free
}

void SetTabsLocked(QTabWidget& tabs, bool locked) {
    // Read before the property is written: a valid value means an earlier call already made the
    // connection, and a second one would run the handler twice per change.
    const bool connected = tabs.property(LockedProperty).isValid();
    tabs.setProperty(LockedProperty, locked ? tabs.currentIndex() : -1);
    for (int i = 0; i < tabs.count(); ++i) tabs.setTabEnabled(i, !locked || i == tabs.currentIndex());
    if (connected) return;
    QObject::connect(&tabs, &QTabWidget::currentChanged, &tabs, [&tabs](int index) {
        const int kept = tabs.property(LockedProperty).toInt();
        // Going back emits currentChanged again, but then index equals kept and the handler ends.
        if (kept >= 0 && index != kept) tabs.setCurrentIndex(kept);
    });
}

bool TabsLocked(const QTabWidget& tabs) {
    const QVariant kept = tabs.property(LockedProperty);
    // The property is invalid before the first SetTabsLocked call and -1 after unlocking; both
    // count as free.
    return kept.isValid() && kept.toInt() >= 0;
}

TRvSpinEdit* ByteSpin(QWidget* parent, const char* name, int value) {
    auto* spin = new TRvSpinEdit(parent);
    spin->setObjectName(name);
    spin->SetMinValue(0);
    spin->SetMaxValue(255);
    spin->SetValue(value);
    // A number typed past the ends shows the end, as the arrows stop there.
    QObject::connect(spin, &QLineEdit::textChanged, spin, [spin](const QString& text) {
        bool number = false;
        const long long typed = text.toLongLong(&number);
        // Typing 300 shows 255 and -5 shows 0. SetValue changes the text and re-enters this
        // handler with a number in range, which stops there. An empty box or a lone minus sign is
        // no number and is left for the user to finish.
        if (number && (typed < 0 || typed > 255)) spin->SetValue(typed < 0 ? 0 : 255);
    });
    return spin;
}

// Clamping comes before the narrowing cast, which would turn 256 into 0.
std::uint8_t ByteValue(const TRvSpinEdit& spin) { return std::uint8_t(std::clamp(spin.Value(), 0, 255)); }

}  // namespace tavora
