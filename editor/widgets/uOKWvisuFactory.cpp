// The factory of page-object controls: the class follows the object's kind
// and status; the control is registered in the page's control registry,
// takes the page's frameset, its object and the page's states, and waits
// hidden until the text box or the page places it.
#include "editor/widgets/uOKWbutton.h"
#include "editor/widgets/uOKWfields.h"
#include "editor/widgets/uOKWfloating.h"
#include "editor/widgets/uOKWimage.h"
#include "editor/widgets/uOKWmedia.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
#include "editor/widgets/uZadTable.h"

namespace tavora {

namespace {

// Held in a function-local static, so it is constructed on the first call and can be set even
// while other units are still initialising. It is empty until SetTableControlMaker fills it.
TTableControlMaker& TableMaker() {
    static TTableControlMaker maker;
    return maker;
}

std::unique_ptr<TZadVisual> MakeVisual(TVisualClass visualClass, TOKWpage* page) {
    switch (visualClass) {
        case TVisualClass::BelPanel: return std::make_unique<TZadBelPanel>(page);
        case TVisualClass::InizioForm: return std::make_unique<TZadInizioForm>(page);
        case TVisualClass::Multimedia: return std::make_unique<TZadMultimedia>(page);
        case TVisualClass::Image: return std::make_unique<TZadImage>(page);
        case TVisualClass::Edit: return std::make_unique<TZadEdit>(page);
        case TVisualClass::Memo: return std::make_unique<TZadMemo>(page);
        case TVisualClass::RadioButton: return std::make_unique<TZadRadioButton>(page);
        case TVisualClass::CheckBox: return std::make_unique<TZadCheckBox>(page);
        case TVisualClass::ListBox: return std::make_unique<TZadListBox>(page);
        case TVisualClass::ComboBox: return std::make_unique<TZadComboBox>(page);
        case TVisualClass::Floating: return std::make_unique<TZadFloating>(page);
        case TVisualClass::Button: return std::make_unique<TZadButton>(page);
        // Table lands here too, since its controls come from the maker hook; the caller passes the
        // nullptr on as "no control".
        default: return nullptr;
    }
}

// SetFormSubmitter receives the address of this object, so it is a static that lasts until the
// program ends.
TDesktopFormSubmitter& DesktopSubmitter() {
    static TDesktopFormSubmitter submitter;
    return submitter;
}

}  // namespace

void SetTableControlMaker(TTableControlMaker maker) { TableMaker() = std::move(maker); }

std::unique_ptr<TObjectControl> MakePageObjectControl(TOKWoggetto& object, TControlHost& host) {
    auto* page = dynamic_cast<TOKWpage*>(&host);
    if (!page) return nullptr;
    const TVisualClass visualClass = VisualClassFor(object.Kind(), object.Status());
    // A table leaves here with whatever the maker returns, so none of the steps below run for it;
    // with no maker set the result is nullptr.
    if (visualClass == TVisualClass::Table) return TableMaker() ? TableMaker()(object, *page) : nullptr;
    std::unique_ptr<TZadVisual> visual = MakeVisual(visualClass, page);
    if (!visual) return nullptr;
    // The registry gets a plain pointer while ownership stays with the unique_ptr. The cast picks
    // the TObjectControl base, whose address can differ from the visual's because the class has
    // several bases.
    visual->UndoIndex = page->undoIndices.Add(static_cast<TObjectControl*>(visual.get()));
    // Must come before SetObject, which stores nothing while the frameset is missing.
    visual->SetFrameSet(page->FrameSet);
    visual->SetObject(&object);
    // The states follow SetObject because loading is what builds the control and its children.
    // Read-only and animated come from the page, locked from the object itself.
    visual->SetReadOnly(page->ReadOnly);
    visual->SetAnimated(page->Animated);
    visual->SetLocked(object.Locked);
    visual->hide();
    return visual;
}

void InstallPageObjectFactory() {
    SetVisualFactory(MakePageObjectControl);
    // The lambda converts the result of CreateTableVisual to the base pointer type the hook
    // expects, and replaces a maker set earlier.
    SetTableControlMaker([](TOKWoggetto& object, TOKWpage& page) { return CreateTableVisual(object, page); });
    SetFormSubmitter(&DesktopSubmitter());
}

}  // namespace tavora
