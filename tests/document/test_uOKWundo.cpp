// The undo and redo lists: depth, the redo list's life, reversible steps,
// chains that no longer lead anywhere, whole-object backups and the depth
// option.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "foundation/uRegOptions.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

class RecordingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> messages;
};

// A backup over one integer: restoring puts the saved value back; its reverse
// saves the value the restore replaces.
class IntBackup : public TOKWbackup {
public:
    IntBackup(int& target, std::uint8_t mode, std::string caption)
        : TOKWbackup(mode, std::move(caption)), target_(target), saved_(target) {}
    static TOKWbackup* Record(TOKWundoList& list, int& target, const std::string& caption) {
        auto b = std::make_unique<IntBackup>(target, bmUndo, caption);
        b->UndoList = &list;
        return Push(std::move(b));
    }
    void* Restore() override {
        target_ = saved_;
        return RestoredMarker();
    }

protected:
    std::unique_ptr<TOKWbackup> MakeReverse() override {
        return std::make_unique<IntBackup>(target_, Mode == bmUndo ? bmRedo : bmUndo, Caption);
    }

private:
    int& target_;
    int saved_;
};

TEST(UndoList, DepthLimitsTheStepsKept) {
    TOKWundoList list;
    list.SetDepth(20);
    int value = 0;
    for (int i = 0; i < 25; ++i) IntBackup::Record(list, value, "step " + std::to_string(i));
    // One step is dropped per push while more than the depth are held.
    EXPECT_EQ(list.UndoCount(), 21);
    EXPECT_EQ(list.UndoCaptions().front(), "step 24");
    EXPECT_EQ(list.UndoCaptions().back(), "step 4");
    list.SetDepth(20);
    EXPECT_EQ(list.UndoCount(), 20);
    EXPECT_EQ(list.UndoCaptions().back(), "step 5");
    for (int ignored : {1, 0, -3}) {
        list.SetDepth(ignored);
        EXPECT_EQ(list.Depth(), 20) << ignored;
        EXPECT_EQ(list.UndoCount(), 20) << ignored;
    }
}

TEST(UndoList, UndoRedoWalkBothWaysAndANewStepEndsRedo) {
    TOKWundoList list;
    EXPECT_EQ(list.UndoStep(), nullptr);
    EXPECT_EQ(list.RedoStep(), nullptr);
    int value = 1;
    IntBackup::Record(list, value, "to 2");
    value = 2;
    IntBackup::Record(list, value, "to 3");
    value = 3;

    EXPECT_EQ(list.UndoStep(), RestoredMarker());
    EXPECT_EQ(value, 2);
    EXPECT_EQ(list.UndoStep(), RestoredMarker());
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(list.CanUndo());
    EXPECT_EQ(list.RedoCaptions(), (std::vector<std::string>{"to 2", "to 3"}));

    // A redo puts its reverse back on the undo list and leaves the other redo step.
    EXPECT_EQ(list.RedoStep(), RestoredMarker());
    EXPECT_EQ(value, 2);
    EXPECT_EQ(list.RedoCount(), 1);
    EXPECT_EQ(list.UndoCaptions(), (std::vector<std::string>{"to 2"}));
    EXPECT_EQ(list.UndoStep(), RestoredMarker());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(list.RedoStep(), RestoredMarker());
    EXPECT_EQ(list.RedoStep(), RestoredMarker());
    EXPECT_EQ(value, 3);

    list.UndoStep();
    ASSERT_TRUE(list.CanRedo());
    IntBackup::Record(list, value, "new");
    EXPECT_FALSE(list.CanRedo());
    list.Clear();
    EXPECT_FALSE(list.CanUndo());
}

// A step that must go (a page that closes, a step that cannot move with its
// text) takes every step behind it: the older ones on the undo list, the
// later ones on the redo list. Taken out of the middle, the steps around it
// would change the text at places it no longer has.
TEST(UndoList, AStepThatGoesTakesEveryStepBehindIt) {
    const std::vector<std::string> all{"s0", "s1", "s2", "s3", "s4"};
    auto record = [&all](TOKWundoList& list, int& value) {
        for (const std::string& caption : all) IntBackup::Record(list, value, caption);
    };
    auto named = [](const std::string& caption) {
        return [caption](const TOKWbackup& step) { return step.Caption == caption; };
    };
    {
        SCOPED_TRACE("dropped");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        list.DropSteps(named("s2"));
        EXPECT_EQ(list.UndoCaptions(), (std::vector<std::string>{"s4", "s3"}));
    }
    {
        SCOPED_TRACE("changed");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        std::vector<std::string> asked;
        list.ChangeSteps([&asked](TOKWbackup& step) {
            asked.push_back(step.Caption);
            return step.Caption != "s1";
        });
        EXPECT_EQ(list.UndoCaptions(), (std::vector<std::string>{"s4", "s3", "s2"}));
        // The steps that go with it are not changed first.
        EXPECT_EQ(asked, (std::vector<std::string>{"s4", "s3", "s2", "s1"}));
    }
    {
        SCOPED_TRACE("redo list");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        for (int i = 0; i < 4; ++i) list.UndoStep();
        ASSERT_EQ(list.RedoCaptions(), (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
        list.DropSteps(named("s3"));
        EXPECT_EQ(list.RedoCaptions(), (std::vector<std::string>{"s1", "s2"}));
        EXPECT_EQ(list.UndoCaptions(), (std::vector<std::string>{"s0"}));
    }
}

// Typing over a selection records two steps, the deleted selection and the
// typed text: one command. Whatever frees steps (the depth, a step that must
// go, on either list) frees the two together, so that undoing or redoing to
// the end of a list never stops half-way through the command.
TEST(UndoList, TheStepsOfOneCommandAreFreedTogether) {
    // "x", then the command "a" + "b", then "y".
    auto record = [](TOKWundoList& list, int& value) {
        IntBackup::Record(list, value, "x");
        TOKWbackup* a = IntBackup::Record(list, value, "a");
        TOKWbackup* b = IntBackup::Record(list, value, "b");
        EXPECT_TRUE(list.JoinToStepBefore(*b, *a));
        IntBackup::Record(list, value, "y");
    };
    auto named = [](const std::string& caption) {
        return [caption](const TOKWbackup& step) { return step.Caption == caption; };
    };
    using Captions = std::vector<std::string>;
    {
        SCOPED_TRACE("a push over the depth");
        TOKWundoList list;
        list.SetDepth(2);
        int value = 0;
        record(list, value);
        // Three commands: the depth and one more.
        ASSERT_EQ(list.UndoCaptions(), (Captions{"y", "b", "a", "x"}));
        IntBackup::Record(list, value, "z");
        EXPECT_EQ(list.UndoCaptions(), (Captions{"z", "y", "b", "a"}));
        IntBackup::Record(list, value, "w");
        EXPECT_EQ(list.UndoCaptions(), (Captions{"w", "z", "y"}));
    }
    {
        SCOPED_TRACE("the depth lowered");
        TOKWundoList list;
        list.SetDepth(20);
        int value = 0;
        record(list, value);
        IntBackup::Record(list, value, "w");
        list.SetDepth(2);
        EXPECT_EQ(list.UndoCaptions(), (Captions{"w", "y"}));
    }
    {
        SCOPED_TRACE("the command's first step dropped");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        list.DropSteps(named("a"));
        EXPECT_EQ(list.UndoCaptions(), (Captions{"y"}));
    }
    {
        SCOPED_TRACE("the command's second step dropped from the redo list");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        while (list.CanUndo()) list.UndoStep();
        ASSERT_EQ(list.RedoCaptions(), (Captions{"x", "a", "b", "y"}));
        list.DropSteps(named("b"));
        EXPECT_EQ(list.RedoCaptions(), (Captions{"x"}));
    }
    {
        SCOPED_TRACE("undone and redone, then changed");
        TOKWundoList list;
        int value = 0;
        record(list, value);
        for (int i = 0; i < 3; ++i) list.UndoStep();
        for (int i = 0; i < 3; ++i) list.RedoStep();
        ASSERT_EQ(list.UndoCaptions(), (Captions{"y", "b", "a", "x"}));
        list.ChangeSteps([](TOKWbackup& step) { return step.Caption != "a"; });
        EXPECT_EQ(list.UndoCaptions(), (Captions{"y"}));
    }
    {
        SCOPED_TRACE("the second step joined with later ones");
        TOKWundoList list;
        int value = 0;
        TOKWbackup* a = IntBackup::Record(list, value, "a");
        list.BeginGroup();
        TOKWbackup* b = IntBackup::Record(list, value, "b");
        EXPECT_TRUE(list.JoinToStepBefore(*b, *a));
        IntBackup::Record(list, value, "c");
        list.EndGroup("b+c");
        IntBackup::Record(list, value, "y");
        list.DropSteps(named("a"));
        EXPECT_EQ(list.UndoCaptions(), (Captions{"y"}));
    }
    {
        SCOPED_TRACE("steps that are not the two newest");
        TOKWundoList list;
        int value = 0;
        TOKWbackup* x = IntBackup::Record(list, value, "x");
        TOKWbackup* a = IntBackup::Record(list, value, "a");
        TOKWbackup* b = IntBackup::Record(list, value, "b");
        EXPECT_FALSE(list.JoinToStepBefore(*a, *x));  // not the newest
        EXPECT_FALSE(list.JoinToStepBefore(*b, *x));  // not right below
        EXPECT_FALSE(list.JoinToStepBefore(*b, *b));
        list.DropSteps(named("a"));
        EXPECT_EQ(list.UndoCaptions(), (Captions{"b"}));
    }
}

// A command of several steps (a Replace all run) keeps its steps apart for
// undo but counts as one against the depth, however many steps it has, and
// is kept or freed whole.
TEST(UndoList, ACommandCountsAsOneAgainstTheDepth) {
    using Captions = std::vector<std::string>;
    // Each step saves the value, then the command changes it.
    auto command = [](TOKWundoList& list, int& value) {
        TUndoCommand open(list);
        for (int i = 1; i <= 5; ++i) {
            IntBackup::Record(list, value, "r" + std::to_string(i));
            value = i;
        }
        EXPECT_GE(list.UndoCount(), 5);
    };
    {
        SCOPED_TRACE("freed whole");
        TOKWundoList list;
        list.SetDepth(3);
        int value = 0;
        IntBackup::Record(list, value, "x");
        IntBackup::Record(list, value, "y");
        command(list, value);
        EXPECT_EQ(list.UndoCaptions(), (Captions{"r5", "r4", "r3", "r2", "r1", "y", "x"}))
            << "three commands: nothing goes";
        EXPECT_EQ(list.CommandCount(), 3u);
        IntBackup::Record(list, value, "z");
        IntBackup::Record(list, value, "w");
        EXPECT_EQ(list.UndoCaptions(), (Captions{"w", "z", "r5", "r4", "r3", "r2", "r1", "y"}))
            << "the oldest command goes for the fifth";
        list.SetDepth(2);
        EXPECT_EQ(list.UndoCaptions(), (Captions{"w", "z"})) << "and the command goes whole";
    }
    {
        SCOPED_TRACE("undone step by step");
        TOKWundoList list;
        list.SetDepth(3);
        int value = 0;
        command(list, value);
        list.UndoStep();
        EXPECT_EQ(value, 4) << "one undo takes back one step of the command";
        while (list.CanUndo()) list.UndoStep();
        EXPECT_EQ(value, 0) << "to the end: the state before the command";
    }
}

// The chain of frame set, page and control, as a frameset editor keeps it.
class Editor : public IFrameSetEditor {
public:
    void ClearFrames() override {}
    void* FindFrame(const std::string&) override { return nullptr; }
    TOKWundoIndiciList* PageIndices() override { return &pages; }
    void RelayoutFramePages() override { ++relayouts; }
    TOKWundoIndiciList pages;
    int relayouts = 0;
};

class Page : public IUndoPage {
public:
    TOKWundoIndiciList* UndoIndices() override { return &controls; }
    TOKWundoIndiciList controls;
};

class ChainBackup : public TOKWbackup {
public:
    ChainBackup() : TOKWbackup(bmUndo, "chain") {}
    void* Restore() override { return FindControl(); }
};

TEST(UndoChain, FindsTheControlAndReportsABrokenChain) {
    RecordingResponder responder;
    SetMessageResponder(&responder);
    TOKWset set;
    Editor editor;
    Page page;
    int control = 0;
    const std::int32_t fs = set.RegisterFrameSet(&editor);
    const std::int32_t pg = editor.pages.Add(static_cast<IUndoPage*>(&page));
    const std::int32_t ct = page.controls.Add(&control);

    ChainBackup b;
    b.Hypertext = &set;
    b.Chain = {ct, pg, fs};
    EXPECT_EQ(b.FindControl(), &control);
    EXPECT_EQ(b.Found, &editor);
    b.Chain = {pg, fs};
    EXPECT_EQ(b.FindControl(), static_cast<IUndoPage*>(&page));
    EXPECT_TRUE(responder.messages.empty());

    b.Chain = {ct, pg, fs};
    editor.pages.Put(nullptr, pg);
    EXPECT_EQ(b.Restore(), nullptr);
    set.LeaveFrameSet(fs);
    EXPECT_EQ(b.Restore(), nullptr);
    EXPECT_EQ(responder.messages, (std::vector<std::string>{"Error in undo list chain!", "Error in undo list chain!"}));
    SetMessageResponder(nullptr);
}

TEST(WholeObjectBackup, PutsAStyleBackAndRedoesIt) {
    TOKWset set;
    Editor editor;
    set.RegisterFrameSet(&editor);
    TOKWoggetto* style = set.GetObjectAt(stileParagrafo, 0);
    ASSERT_NE(style, nullptr);
    const std::int16_t before = style->Rec().Get<rec::style::Size>();

    ASSERT_NE(TogBackup::Create(*style, bmUndo, "Style change"), nullptr);
    style->Rec().Set<rec::style::Size>(before + 7);

    EXPECT_EQ(set.UndoList().UndoStep(), RestoredMarker());
    EXPECT_EQ(set.GetObjectAt(stileParagrafo, 0), style);  // the registered style took the copy
    EXPECT_EQ(style->Rec().Get<rec::style::Size>(), before);
    EXPECT_EQ(editor.relayouts, 1);
    EXPECT_EQ(set.UndoList().RedoStep(), RestoredMarker());
    EXPECT_EQ(style->Rec().Get<rec::style::Size>(), before + 7);

    // An image comes back as the copy, registered in its own slot.
    auto* image = new TOKWoggetto();
    image->SetHypertext(&set);
    image->SetKind(immagine);
    image->Release();
    image->InitNew();
    image->SetFileName("a.gif");
    const std::int32_t slot = set.RegisterObject(immagine, -1, image);
    ASSERT_NE(TogBackup::Create(*image, bmUndo, "Modify image"), nullptr);
    image->SetFileName("b.gif");
    EXPECT_EQ(set.UndoList().UndoStep(), RestoredMarker());
    TOKWoggetto* back = set.GetObjectAt(immagine, slot);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Registered());
    EXPECT_EQ(back->GetFileName(), "a.gif");
    EXPECT_EQ(set.UndoList().RedoStep(), RestoredMarker());
    EXPECT_EQ(set.GetObjectAt(immagine, slot)->GetFileName(), "b.gif");

    TOKWoggetto loose;
    loose.SetKind(stileParagrafo);
    loose.SetHypertext(&set);
    EXPECT_EQ(TogBackup::Create(loose, bmUndo, "nothing"), nullptr);
    set.LeaveFrameSet(0);
}

TEST(UndoDepth, OptionReadsItsNumberAndDefaultsTo20) {
    const auto dir = std::filesystem::temp_directory_path() / ("tavora-undo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("TAVORA_CONFIG_DIR", dir.c_str(), 1);
    ReopenOptionStore();
    EXPECT_EQ(UndoDeepOption(), 20);
    WriteOptionString("undoDeep", "35");
    EXPECT_EQ(UndoDeepOption(), 35);
    WriteOptionString("undoDeep", "many");
    EXPECT_EQ(UndoDeepOption(), 20);
    ::unsetenv("TAVORA_CONFIG_DIR");
    ReopenOptionStore();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavora
