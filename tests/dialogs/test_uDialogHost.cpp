// The dialogs reach the main window only through the installed host.
#include <gtest/gtest.h>

#include "dialogs/uDialogHost.h"

namespace tavora {
namespace {

// A dialog opened without a main window (a test, a tool window) sees no
// document: it has nothing to search, nothing to delete with, and the save
// question lets it go on. The installed host's answers are what the dialog
// tests check through their fake main window.
TEST(DialogHost, WithoutAMainWindowTheDialogsSeeNoDocument) {
    SetDialogHost(nullptr);
    EXPECT_EQ(DialogHost().MainHypertext(), nullptr);
    EXPECT_EQ(DialogHost().CurrentPageText(), nullptr);
    EXPECT_EQ(DialogHost().FileName(), "Untitled");
    EXPECT_FALSE(DialogHost().CanDeleteObjects());
    EXPECT_TRUE(DialogHost().AskSaveModifications());
    EXPECT_FALSE(DialogHost().FileSave());
    DialogHost().CommitPage();  // nothing to write back, nothing breaks
}

}  // namespace
}  // namespace tavora
