// The main window as the dialogs see it, for tests: an open hypertext, an
// optional editor over it, the document's file name and modified flag, and
// a record of what the dialogs asked for. Install it with SetDialogHost and
// uninstall it before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/uDialogHost.h"
#include "document/uOKWset.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"

namespace tavora::testkit {

class FakeDialogHost : public TDialogHost {
public:
    TOKWset* Set = nullptr;
    TOKWCustomFrameSet* EditorView = nullptr;
    TOKWtoHtml* Converter = nullptr;
    std::string DocumentName = "Untitled";
    bool Modified = false;
    bool DeleteAvailable = false;

    // Answers of the services that ask something; each call is recorded.
    bool SaveAsAnswer = false;
    bool AskSaveAnswer = true;
    int SaveAsCalls = 0, CommitCalls = 0, HelpCalls = 0;
    std::vector<std::vector<TOKWoggetto*>> Deleted;
    // What the main window's page commit does (the editor writing the page back).
    std::function<void()> OnCommitPage;
    std::function<void(const std::vector<TOKWoggetto*>&)> OnDelete;
    std::vector<std::string> TestedLinks;
    int LinkButtonToggles = 0;
    std::vector<std::int32_t> GoMenuPages;

    TOKWset* MainHypertext() override { return Set; }
    TOKWCustomFrameSet* Editor() override { return EditorView; }
    TOKWtoHtml* HtmlConverter() override { return Converter; }
    std::string FileName() override { return DocumentName; }
    bool HypertextModified() override { return Modified; }
    void SetModified(bool value) override { Modified = value; }
    TOKWpage* ActivePage() override {
        if (!EditorView) return nullptr;
        const auto& pages = EditorView->GetShownPages();
        return pages.empty() ? nullptr : pages.front();
    }
    TOKWtesto* CurrentPageText() override {
        TOKWpage* page = ActivePage();
        return page ? (page->DocText ? page->DocText : page->WorkText) : nullptr;
    }
    void CommitPage() override {
        ++CommitCalls;
        if (OnCommitPage) OnCommitPage();
    }
    void ShowDialogHelp(QWidget*) override { ++HelpCalls; }
    bool CanDeleteObjects() override { return DeleteAvailable; }
    int DeleteObjectsDialog(const std::vector<TOKWoggetto*>& objects, bool) override {
        Deleted.push_back(objects);
        if (OnDelete) OnDelete(objects);
        return 1;
    }
    bool AskSaveModifications() override { return AskSaveAnswer; }
    void TestLinkText(const std::string& text) override { TestedLinks.push_back(text); }
    void ToggleLinkButton() override { ++LinkButtonToggles; }
    void AddPageToGoMenus(std::int32_t pageId) override { GoMenuPages.push_back(pageId); }
    // The search windows' status messages, idle flag and nested-frames switch.
    std::vector<std::string> StatusTexts;
    bool ReadyFlag = true;
    int NestedOff = 0;
    void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }
    void SetReady(bool ready) override { ReadyFlag = ready; }
    void HideNestedFrames() override { ++NestedOff; }
    std::vector<std::string> OndixLinks;
    std::vector<TOKWoggetto*> FileLinks;
    void OpenOndixLink(const std::string& link) override { OndixLinks.push_back(link); }
    void OpenFileLink(TOKWoggetto* link) override { FileLinks.push_back(link); }
    bool FileSaveAs() override {
        ++SaveAsCalls;
        return SaveAsAnswer;
    }
    // "Save all": a save that works leaves the document unmodified.
    bool SaveAnswer = false;
    int SaveCalls = 0;
    bool FileSave() override {
        ++SaveCalls;
        if (SaveAnswer) Modified = false;
        return SaveAnswer;
    }
};

// Installs a host for the lifetime of the guard.
class HostGuard {
public:
    explicit HostGuard(TDialogHost& host) { SetDialogHost(&host); }
    ~HostGuard() { SetDialogHost(nullptr); }
    HostGuard(const HostGuard&) = delete;
    HostGuard& operator=(const HostGuard&) = delete;
};

}  // namespace tavora::testkit
