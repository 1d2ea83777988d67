// Every window field that stores or shows a hypertext's text, with a Czech
// hypertext (East europe) and a Russian one (Cyrillic): typed, confirmed,
// shown again, and stored as the hypertext's own bytes. And what a charset
// switch does to the fields, and what a field refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <functional>

#include "dialogs/u3opzHyp.h"
#include "dialogs/widgets/u3keywordsF.h"
#include "dialogs/widgets/u3opzHypF.h"
#include "dialogs/widgets/u3stiliF.h"
#include "document/uOKWheader.h"
#include "document/uOKWrecord.h"
#include "document/widgets/uOKWListView.h"
#include "foundation/CodePage.h"
#include "foundation/u3Utils.h"
#include "tests/ItemEditorKit.h"
#include "tests/TestMain.h"
#include "tests/dialogs/widgets/TextToolsKit.h"

namespace tavora {
namespace {

struct TFixture {
    const char* name;
    int charset, codePage;
    const char* text;  // UTF-8
    const char* word;  // a short one, for names and prefixes
};
const TFixture Fixtures[] = {
    {"Czech", 238, 1250,
     "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u00FAp\u011Bl \u010F\u00E1belsk\u00E9 "
     "\u00F3dy",
     "\u0159eka"},
    {"Russian", 204, 1251,
     "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 \u043C\u044F\u0433\u043A"
     "\u0438\u0445 \u0444\u0440\u0430\u043D\u0446\u0443\u0437\u0441\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A",
     "\u0440\u0435\u043A\u0430"},
};

class TextSeamWindows : public testkit::TextToolsFixture {
protected:
    void Use(const TFixture& f) {
        set.SetFontCharSet(f.charset);
        text = QString::fromUtf8(f.text);
        word = QString::fromUtf8(f.word);
        textBytes = FromUnicode(text, f.codePage);
        wordBytes = FromUnicode(word, f.codePage);
    }
    // The hypertext options shown, changed by `edit`, confirmed.
    void Options(const std::function<void(TFopzHyp&)>& edit) {
        TFopzHyp dialog;
        dialog.show();
        QApplication::processEvents();
        edit(dialog);
        dialog.BOkClick();
    }
    QString text, word;
    std::string textBytes, wordBytes;
};

// The text fields of the hypertext options: what each shows and where it
// keeps its bytes.
struct TOptionField {
    const char* label;
    std::function<QString&(QString& text, QString& word)> value;  // which fixture text it takes
    std::function<void(TFopzHyp&, const QString&)> type;
    std::function<QString(TFopzHyp&)> shown;
    std::function<std::string(TOKWset&)> stored;
};

QString& Text(QString& text, QString&) { return text; }
QString& Word(QString&, QString& word) { return word; }

std::function<void(TFopzHyp&, const QString&)> Typed(QLineEdit* TFopzHyp::*edit) {
    return [edit](TFopzHyp& d, const QString& t) { (d.*edit)->setText(t); };
}
std::function<QString(TFopzHyp&)> Shown(QLineEdit* TFopzHyp::*edit) {
    return [edit](TFopzHyp& d) { return (d.*edit)->text(); };
}
std::function<std::string(TOKWset&)> Header(std::size_t at) {
    return [at](TOKWset& s) { return s.Header().Str(at, 79); };
}
std::function<std::string(TOKWset&)> Option(const char* name) {
    return [name](TOKWset& s) { return s.GetSiteOption(name); };
}

const std::vector<TOptionField>& OptionFields() {
    static const std::vector<TOptionField> fields = {
        {"Title", Text, Typed(&TFopzHyp::Etitolo), Shown(&TFopzHyp::Etitolo), Header(hdr::Title)},
        {"Authors", Text, Typed(&TFopzHyp::Eautori), Shown(&TFopzHyp::Eautori), Header(hdr::Authors)},
        {"Company", Text, Typed(&TFopzHyp::Esocieta), Shown(&TFopzHyp::Esocieta), Header(hdr::Company)},
        {"Copyright", Text, Typed(&TFopzHyp::Ecopyright), Shown(&TFopzHyp::Ecopyright), Header(hdr::Copyright)},
        {"Other info", Text, [](TFopzHyp& d, const QString& t) { d.OtherInfoMemo->setPlainText(t); },
         [](TFopzHyp& d) { return d.OtherInfoMemo->toPlainText(); }, [](TOKWset& s) { return s.Header().OtherInfo(); }},
        {"Export prefix", Word, Typed(&TFopzHyp::Eprefix), Shown(&TFopzHyp::Eprefix),
         [](TOKWset& s) { return s.GetExpPrefix(); }},
        {"Remarks", Text, Typed(&TFopzHyp::Eremark), Shown(&TFopzHyp::Eremark), Option("cartRemark")},
        {"Fax #", Text, Typed(&TFopzHyp::Efax), Shown(&TFopzHyp::Efax), Option("cartfax")},
    };
    return fields;
}

TEST_F(TextSeamWindows, OptionFieldsStoreTheHypertextsBytesAndShowThemAgain) {
    for (const TFixture& f : Fixtures) {
        Use(f);
        for (const TOptionField& field : OptionFields()) {
            SCOPED_TRACE(std::string(f.name) + " " + field.label);
            const QString typed = field.value(text, word);
            const std::string bytes = FromUnicode(typed, f.codePage);
            Options([&](TFopzHyp& d) { field.type(d, typed); });
            EXPECT_EQ(field.stored(set), bytes);
            TFopzHyp again;
            again.show();
            QApplication::processEvents();
            EXPECT_EQ(field.shown(again), typed);
        }
        EXPECT_TRUE(responder.messages.empty());
    }
}

// A charset switch keeps every stored field's bytes, as it keeps the page
// text: switching back shows them as they were. A field edited meanwhile that
// the new set cannot hold is refused by name, and nothing is stored.
TEST_F(TextSeamWindows, ACharsetSwitchKeepsTheFieldsAndRefusesWhatTheNewSetCannotHold) {
    Use(Fixtures[0]);
    Options([&](TFopzHyp& d) {
        for (const TOptionField& field : OptionFields()) field.type(d, field.value(text, word));
    });
    std::vector<std::string> before;
    for (const TOptionField& field : OptionFields()) before.push_back(field.stored(set));

    Options([](TFopzHyp& d) { d.CBchar->setCurrentIndex(CharsetRowOf(204)); });
    EXPECT_EQ(set.GetFontCharSet(), 204);
    for (std::size_t i = 0; i < OptionFields().size(); ++i) {
        SCOPED_TRACE(OptionFields()[i].label);
        EXPECT_EQ(OptionFields()[i].stored(set), before[i]);
    }

    // Edited while switching to a set without its letters: refused, named.
    Options([&](TFopzHyp& d) {
        d.CBchar->setCurrentIndex(CharsetRowOf(238));
        d.Etitolo->setText(QString::fromUtf8(Fixtures[1].text));
    });
    EXPECT_EQ(set.GetFontCharSet(), 204);
    EXPECT_EQ(set.Header().Str(hdr::Title, 79), before[0]);
    ASSERT_EQ(responder.messages.size(), 1u);
    EXPECT_NE(responder.messages[0].find("\"Title\""), std::string::npos) << responder.messages[0];
    EXPECT_NE(responder.messages[0].find("1250"), std::string::npos) << responder.messages[0];

    Options([](TFopzHyp& d) { d.CBchar->setCurrentIndex(CharsetRowOf(238)); });
    EXPECT_EQ(set.GetFontCharSet(), 238);
    TFopzHyp back;
    back.show();
    QApplication::processEvents();
    for (const TOptionField& field : OptionFields()) {
        SCOPED_TRACE(field.label);
        EXPECT_EQ(field.shown(back), field.value(text, word));
    }
}

// The edit password is stored as the digest of the hypertext's bytes, the
// same the editor-mode question makes of what is typed there.
TEST_F(TextSeamWindows, APasswordWithTheSetsLettersIsStoredAsItsBytes) {
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.name);
        Use(f);
        Options([&](TFopzHyp& d) { d.Epass->setText(word); });
        EXPECT_EQ(set.GetEditPasswordHash(), DigestLetters(wordBytes, 16).substr(2, 14));
        // Letters of another set are refused, never stored as "?".
        const std::string kept = set.GetEditPasswordHash();
        const std::size_t messages = responder.messages.size();
        Options([&](TFopzHyp& d) { d.Epass->setText(QString::fromUtf8(f.codePage == 1250 ? "\u0436" : "\u0159")); });
        EXPECT_EQ(set.GetEditPasswordHash(), kept);
        ASSERT_EQ(responder.messages.size(), messages + 1);
        EXPECT_NE(responder.messages.back().find("Pass for editing"), std::string::npos);
    }
}

// Names the windows list are shown as the user reads them, and what the user
// types is looked up as the hypertext keeps it.
TEST_F(TextSeamWindows, NamesTypedInInputBoxesAreFound) {
    ShowInEditor(second);
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.name);
        Use(f);
        // Keywords > Search.
        TOKWoggetto* kw = testkit::Add<TOKWoggetto>(set, keyword, wordBytes);
        {
            TFKeywords window;
            window.show();
            runs.push_back([this](QDialog& d) {
                auto* edit = d.findChild<QLineEdit*>("ValueEdit");
                if (!edit) return int(QDialog::Rejected);
                edit->setText(word.toUpper());
                return int(QDialog::Accepted);
            });
            window.CercaKeyClick();
            EXPECT_TRUE(runs.empty());
            EXPECT_EQ(window.FilterKeyword(), kw->Index());
        }
        // Styles > Delete > "Replace with style".
        TOKWoggetto* quote = testkit::Add<TOKWoggetto>(set, stileParagrafo, "Quote");
        TOKWoggetto* named = testkit::Add<TOKWoggetto>(set, stileParagrafo, textBytes.substr(0, 20));
        first->SetMainBlock(
            std::make_unique<TMemoryStream>("<Z S" + std::to_string(quote->Index()) + " >One" + std::string(1, '\0')));
        QStringList listed;
        runs.push_back([&](QDialog& d) {
            auto* combo = d.findChild<QComboBox*>("ValueCombo");
            if (!combo) return int(QDialog::Rejected);
            for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
            combo->setCurrentText(text.left(20));
            return int(QDialog::Accepted);
        });
        responder.answers.push_back(idYes);
        auto styles = std::make_unique<TFstili>();
        styles->Mode = TStyleEditMode::StyleList;
        styles->StileDaMod = quote;
        styles->show();
        styles->OKWstiliDel(quote);
        EXPECT_TRUE(runs.empty());
        EXPECT_TRUE(listed.contains(text.left(20)));
        const std::string head = "<Z S" + std::to_string(named->Index()) + " >";
        EXPECT_EQ(first->MainBlock()->Bytes().substr(0, head.size()), head);
        EXPECT_EQ(std::count(responder.messages.begin(), responder.messages.end(), "This style name doesn't exist"), 0);
        responder.messages.clear();
    }
}

// A name the hypertext cannot hold is refused by its field's name, never
// stored with "?" for its letters: a style or keyword renamed in its list,
// the name of a new style, and its font. A name it can hold goes in.
TEST_F(TextSeamWindows, NamesTheHypertextCannotHoldAreRefusedByName) {
    for (const TFixture& f : Fixtures) {
        SCOPED_TRACE(f.name);
        Use(f);
        const TFixture& other = &f == &Fixtures[0] ? Fixtures[1] : Fixtures[0];
        const QString foreign = word + " " + QString::fromUtf8(other.word);
        const auto refused = [&](const char* field) {
            ASSERT_EQ(responder.messages.size(), 1u);
            EXPECT_NE(responder.messages[0].find("\"" + std::string(field) + "\""), std::string::npos)
                << responder.messages[0];
            EXPECT_NE(responder.messages[0].find(std::to_string(f.codePage)), std::string::npos);
            responder.messages.clear();
        };
        const auto rename = [](TOKWListView& list, const QString& name) {
            list.editItem(list.SelectedItem(), 0);
            return testkit::TypeIntoOpenEditor(list, name);
        };
        TOKWoggetto* style = testkit::Add<TOKWoggetto>(set, stileParagrafo, wordBytes);
        const std::int32_t styles = set.CountUsed(stileParagrafo);
        {
            TFstili window;
            window.Mode = TStyleEditMode::StyleList;
            window.StileDaMod = style;
            window.show();
            ASSERT_TRUE(rename(*window.OKWstili, foreign));
            // Named as the list's heading reads on this window.
            refused("Style name");
            EXPECT_EQ(window.OKWstili->headerItem()->text(0), "Style name");
            EXPECT_EQ(style->GetName(), wordBytes);
            ASSERT_TRUE(rename(*window.OKWstili, word + "2"));
            EXPECT_TRUE(responder.messages.empty());
            EXPECT_EQ(style->GetName(), wordBytes + "2");
            // A font of the other set's name is not taken either.
            const std::string font = window.StileDaMod->Rec().GetStr<rec::style::FontName>();
            window.FontName->setCurrentText(foreign);
            QTest::keyClick(window.FontName->lineEdit(), Qt::Key_Return);
            refused("Font");
            window.BOkClick();
            EXPECT_EQ(style->Rec().GetStr<rec::style::FontName>(), font);
        }
        {
            TFstili window;
            window.Mode = TStyleEditMode::NewStyle;
            window.show();
            window.Enome->setText(foreign);
            window.BOkClick();
            refused("Style name");
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(set.CountUsed(stileParagrafo), styles);
            window.Enome->setText(text.left(10));
            window.BOkClick();
            EXPECT_TRUE(responder.messages.empty());
            EXPECT_TRUE(set.StyleExists(textBytes.substr(0, 10)));
        }
        {
            TFKeywords window;
            window.show();
            window.NuovaParolaGlobaleClick();
            ASSERT_TRUE(testkit::TypeIntoOpenEditor(*window.OKWListViewKW, foreign));
            refused("Keyword");
            EXPECT_EQ(window.OKWListViewKW->headerItem()->text(0), "Keyword");
            TOKWoggetto* made = window.OKWListViewKW->GetSelectedObject();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetName(), "New keyword");
            ASSERT_TRUE(rename(*window.OKWListViewKW, word));
            EXPECT_EQ(made->GetName(), wordBytes);
        }
    }
}

}  // namespace
}  // namespace tavora
TAVORA_TEST_APPLICATION(QApplication);
