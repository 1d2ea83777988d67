// What the RTF import tests share: a hypertext with an RTF converter, RTF
// pasted into a paste stream, RTF files imported into pages.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "convert/uOKWtortf.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "editor/uOKWpaste.h"
#include "foundation/u3Units.h"
#include "platform/Messages.h"
#include "tests/convert/ConvertTestKit.h"

namespace tavora::testkit {

struct RtfImportFixture : ::testing::Test {
    Environment env = TestEnv();
    TOKWset set{&env};
    TOKWtortf conv;
    ScriptedAnswers answers;
    QTemporaryDir dir;

    void SetUp() override {
        ScreenPixelsPerInch = 96;
        conv.SetLinkedOKWset(&set);
        SetMessageResponder(&answers);
    }
    void TearDown() override { SetMessageResponder(nullptr); }

    // The tagged text of a paste of `rtf` (the stream must read back).
    std::string Paste(const std::string& rtf, TPasteContent* content = nullptr) {
        TMemoryStream source(rtf), paste;
        conv.ImportStream(source, paste, false, 0);
        paste.SetPosition(0);
        TPasteContent local;
        TPasteContent& c = content ? *content : local;
        EXPECT_EQ(ParsePasteStream(paste, &set, c), TPasteParse::Ok);
        return paste.Bytes().substr(std::size_t(c.TextStart), std::size_t(c.TextEnd - c.TextStart));
    }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Page texts without their closing zero byte.
    std::string PageText(std::int32_t index) {
        TOKWoggetto* page = set.GetObjectAt(testoHtml, index);
        if (!page || !page->MainBlock()) return {};
        const std::string& bytes = page->MainBlock()->Bytes();
        return bytes.substr(0, bytes.find('\0'));
    }
    std::int32_t Pages() { return set.Count(testoHtml); }
    // Imports cut pages at headings down to `level`, with a contents page
    // and no cut by paragraph count.
    void CutAtHeadings(int level) {
        conv.MakeContentsPage = true;
        conv.KeepContentsPage = true;
        conv.TitleLevel = level;
        conv.ParagraphsPerPage = 100;
    }
};

}  // namespace tavora::testkit
