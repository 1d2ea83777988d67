// The dialogs reach the main window only through the installed host.
#include <gtest/gtest.h>

#include "dialogs/uDialogHost.h"

namespace tavora {
namespace {

class CountingHost : public TDialogHost {
public:
    std::string FileName() override { return "/docs/site.okw"; }
    void CommitPage() override { ++commits; }
    int commits = 0;
};

TEST(DialogHost, WithoutHostTheServicesAnswerNeutrallyAndAnInstalledHostAnswers) {
    SetDialogHost(nullptr);
    EXPECT_EQ(DialogHost().MainHypertext(), nullptr);
    EXPECT_EQ(DialogHost().FileName(), "Untitled");
    EXPECT_FALSE(DialogHost().CanDeleteObjects());
    EXPECT_TRUE(DialogHost().AskSaveModifications());
    DialogHost().CommitPage();  // nothing to do, nothing breaks

    CountingHost host;
    SetDialogHost(&host);
    EXPECT_EQ(DialogHost().FileName(), "/docs/site.okw");
    DialogHost().CommitPage();
    EXPECT_EQ(host.commits, 1);
    SetDialogHost(nullptr);
    EXPECT_EQ(DialogHost().FileName(), "Untitled");
}

}  // namespace
}  // namespace tavora
