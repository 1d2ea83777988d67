/*
 * Checks how pictures, files, links and prototypes from outside become objects of a hypertext.
 * AddImageFile registers its result, converting bitmaps on the way, while NewImageObject leaves
 * registering to the caller; both return an image already present when the data is identical.
 * AddFileObject keeps a copy in the temp folder, and ImportPrototype brings along the objects a
 * prototype refers to and rewrites their ids. Names cross from the file system's UTF-8 into the
 * hypertext's code page on all these ways in. The tests read the results from the records, the
 * temp folder and the recorded messages.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>

#include "PictureTestKit.h"
#include "document/uDocText.h"
#include "document/uOKWrefs.h"
#include "platform/Messages.h"

namespace tavora {
namespace {

using testkit::Pictures;
using testkit::ReadFile;
using testkit::WriteFile;

// Byte offset of a 32-bit value in the image record, read raw with At. The tests expect -1 for a
// GIF whose first frame is marked transparent and -2 for the other pictures.
constexpr std::size_t TransparencyOffset = 170;

class FactoryTest : public testkit::HypertextTest {
protected:
    // Gives an empty string when MainBytes returns null, so an object without data fails a
    // comparison instead of crashing the test.
    static std::string MainData(TOKWoggetto& object) {
        const std::string* bytes = MainBytes(object);
        return bytes ? *bytes : std::string();
    }
};

TEST_F(FactoryTest, TheSameGifAddedTwiceGivesOneRegisteredImage) {
    TOKWoggetto* first = set->AddImageFile(Pictures + "tiny.gif");
    ASSERT_NE(first, nullptr);
    TOKWoggetto* second = set->AddImageFile(Pictures + "tiny.gif");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(first->Registered());
    EXPECT_EQ(set->CountUsed(immagine), 1);

    const TObjectRecord& r = first->Rec();
    // The display name drops the extension, while the file name keeps it: "tiny" against
    // "tiny.gif".
    EXPECT_EQ(r.GetStr<rec::image::Name>(), "tiny");
    EXPECT_EQ(first->GetFileName(), "tiny.gif");
    EXPECT_EQ(first->Status(), 0);  // a GIF
    EXPECT_EQ(r.At<std::int32_t>(TransparencyOffset), -2);
    EXPECT_EQ(r.Get<rec::image::Width>(), 4);
    EXPECT_EQ(r.Get<rec::image::Height>(), 3);
    EXPECT_EQ(MainData(*first), ReadFile(Pictures + "tiny.gif"));
    // MainSize has to agree with the length of the stored block, which here is the unchanged file.
    EXPECT_EQ(r.Get<rec::image::MainSize>(), static_cast<std::int32_t>(ReadFile(Pictures + "tiny.gif").size()));
}

TEST_F(FactoryTest, PictureFilesByExtension) {
    const std::string transparent = Outside("clear.gif");
    {
        // Builds the one transparent case from tiny.gif by setting the flag on its first frame.
        // The size and format stay those of the source, so only the transparency value differs.
        TGifImage gif;
        gif.LoadFromFile(Pictures + "tiny.gif");
        TGifControl control;
        control.transparent = true;
        gif.Frames[0].SetControl(control);
        gif.SaveToFile(transparent);
    }
    // These are BMP bytes under a .png name, so the conversion relies on the content being
    // recognised and not on the extension.
    WriteFile(Outside("tiny.png"), ReadFile(Pictures + "rgb8x8.bmp"));
    WriteFile(Outside("notes.png"), "not a picture");
    const struct {
        std::string file;
        bool made;
        int status;
        std::int32_t transparency;
    } cases[] = {
        {Pictures + "grey.jpg", true, 1, -2},  {Pictures + "tiny.wmf", true, 1, -2}, {transparent, true, 0, -1},
        {Pictures + "text.gif", false, 0, 0},   // no picture inside
        {Outside("missing.gif"), false, 0, 0},  // no file
        {Outside("tiny.png"), true, 0, -2},     // another format Qt reads: converted to GIF
        {Outside("notes.png"), false, 0, 0},    // nothing Qt reads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TOKWoggetto* image = set->AddImageFile(c.file);
        EXPECT_EQ(image != nullptr, c.made);
        if (!image) continue;
        EXPECT_EQ(image->Status(), c.status);
        EXPECT_EQ(image->Rec().At<std::int32_t>(TransparencyOffset), c.transparency);
    }
    // The four are grey.jpg, tiny.wmf, clear.gif and the converted tiny.png. The files that give
    // no image leave no object behind and, as the next check shows, no message either.
    EXPECT_EQ(set->CountUsed(immagine), 4);
    EXPECT_TRUE(responder.texts.empty());
}

TEST_F(FactoryTest, ABitmapBecomesAGifOfAtMost256Colours) {
    TOKWoggetto* image = set->AddImageFile(Pictures + "many.bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFileName(), "many.gif");
    EXPECT_EQ(image->Status(), 0);
    const std::string data = MainData(*image);
    // Both GIF signatures, GIF87a and GIF89a, begin with these four bytes.
    ASSERT_EQ(data.substr(0, 4), "GIF8");
    TPicture picture;
    picture.LoadFromBytes(data);
    EXPECT_EQ(picture.Width(), 32);
    std::set<QRgb> colors;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) colors.insert(picture.Image().pixel(x, y));
    // The picture has 32 x 32 = 1024 pixels, so it could hold more than 256 colours. The lower
    // bound of 128 catches a reduction that throws away far more than the format demands.
    EXPECT_LE(colors.size(), 256u);
    EXPECT_GT(colors.size(), 128u);
    // The converted file was only a step on the way.
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(FactoryTest, ABitmapThatCannotBecomeAGifBecomesAJpeg) {
    // The hook throws when colours are to be reduced, which makes the GIF conversion fail and
    // forces the JPEG path. It is global, and the fixture's destructor clears it so that later
    // tests convert normally.
    ColorReductionProbe = [](TColorReduction) { throw EGraphicError("no reduction"); };
    TOKWoggetto* image = set->AddImageFile(Pictures + "rgb8x8.bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFileName(), "rgb8x8.jpg");
    EXPECT_EQ(image->Status(), 1);
    const std::string data = MainData(*image);
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(data.substr(0, 3), std::string("\xFF\xD8\xFF", 3));
    EXPECT_EQ(image->Rec().Get<rec::image::Width>(), 8);
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(FactoryTest, AMissingFileGivesNoImageObject) {
    // Unlike AddImageFile, which skips a missing file silently, this call reports it. Count stays
    // 0, so no slot is used up by the failed attempt.
    EXPECT_EQ(set->NewImageObject(Outside("gone.gif"), false, 10, 10), nullptr);
    EXPECT_EQ(responder.texts, std::vector<std::string>{"File not found: " + Outside("gone.gif")});
    EXPECT_EQ(set->Count(immagine), 0);
}

TEST_F(FactoryTest, NewImageObjectReturnsAnIdenticalImageInsteadOfANewOne) {
    TOKWoggetto* fresh = set->NewImageObject(Pictures + "grey.jpg", false, 8, 8);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->Registered());
    // The new image has to be registered before the second call can find it among the hypertext's
    // images.
    fresh->Register(-1);
    const std::string copy = Outside("again.jpg");
    WriteFile(copy, ReadFile(Pictures + "grey.jpg"));
    // The copy is called again.jpg instead of grey.jpg, so the match must rest on the data and not
    // on the name.
    EXPECT_EQ(set->NewImageObject(copy, false, 8, 8), fresh);
}

// A picture or file taken from the disk is named after the file in the
// hypertext's letters: the file system's UTF-8 name crosses into the code
// page like typed text, the picture's name, archive name and alt text alike.
TEST_F(FactoryTest, NamesFromFilesAreTheHypertextsText) {
    const struct {
        int charset;
        const char* stem;      // UTF-8, as the file system has it
        // One byte per letter: the letter that is C5 99 in UTF-8 becomes F8 for charset 238. The
        // first literal is split after \xF8 because the compiler would otherwise read the
        // following "e" as another hex digit.
        const char* expected;  // the hypertext's bytes
    } cases[] = {
        {238, "obr\u00E1zek_\u0159eka",
         "obr\xE1zek_\xF8"
         "eka"},
        {204, "\u0440\u0435\u043A\u0430 \u0451", "\xF0\xE5\xEA\xE0 \xB8"},
        {0, "caf\u00E9", "caf\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        // Each round starts from an empty hypertext; otherwise the same picture data from the
        // round before would be found and returned under its old name.
        set->NewDocument();
        set->SetFontCharSet(c.charset);
        const std::string stem = c.stem, expected = c.expected;
        const std::string gif = Outside(stem + ".gif"), png = Outside(stem + "_b.png");
        // The data must differ from tiny.gif. With identical bytes the edited copy below would be
        // this registered image itself, and the delete would destroy it.
        WriteFile(gif, ReadFile(Pictures + "grey.jpg"));
        WriteFile(png, ReadFile(Pictures + "rgb8x8.bmp"));
        TOKWoggetto* image = set->NewImageObject(gif, false, 8, 8);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Rec().GetStr<rec::image::Name>(), expected);
        EXPECT_EQ(image->GetFileName(), expected + ".gif");
        set->CopyAltText = true;
        const auto placed = set->AddImmagineNew(image);  // registers the image
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->Rec().GetStr<rec::pimg::AltText>(), expected);
        // Converted into a copy of its own, still named after the file.
        TOKWoggetto* converted = set->AddImageFile(png);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->GetFileName(), expected + "_b.gif");
        // A changed copy keeps the name the hypertext gave it.
        TOKWoggetto* edited = set->NewImageObject(Pictures + "tiny.gif", false, 4, 3, image->GetFileName());
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->Rec().GetStr<rec::image::Name>(), expected);
        // Nothing registers this object, so the test still owns it and has to free it.
        delete edited;
        // A file link keeps the file's bytes in its copy, its name as text.
        const std::string text = Outside(stem + ".txt");
        WriteFile(text, "notes");
        TOKWoggetto* file = set->AddFileObject(text, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetFileName(), expected + ".txt");
        EXPECT_EQ(ReadFile(file->ExternalFileName), "notes");
    }
}

// A file's name with letters the hypertext cannot hold never becomes "?":
// the object comes in under what is left of the name, or the kind and a free
// number, and the user is told the file and the name it got, once.
TEST_F(FactoryTest, FileNamesTheHypertextCannotHoldAreToldNeverQuestionMarks) {
    // Takes over from the fixture's responder for the rest of this test. A message that is not
    // flagged as Unicode is stored as an empty string: it still counts as a message, but the
    // checks on its wording then fail.
    struct Recorder : IMessageResponder {
        Recorder() { SetMessageResponder(this); }
        ~Recorder() override { SetMessageResponder(nullptr); }
        int Answer(const MessageRequest& request) override {
            texts.push_back(request.unicode ? QString::fromUtf8(request.text) : QString());
            return DefaultAnswer(request.kind);
        }
        std::vector<QString> texts;
    } recorder;
    set->SetFontCharSet(238);  // East europe, 1250
    // Covers a name that fits completely, one that loses every letter and one that loses a part.
    // In the last case the space before the lost word goes too, so the name ends directly after
    // the Czech letters.
    const struct {
        const char* stem;   // UTF-8, as the file system has it
        const char* named;  // the hypertext's bytes; "*" for the kind and a number
        bool told;
    } names[] = {
        {"\u017Elu\u0165", "\x9Elu\x9D", false},                          // Czech: 1250 holds it
        {"\u0444\u043E\u0442\u043E", "*", true},                          // Cyrillic: nothing left
        {"\u017Elu\u0165 \u0444\u043E\u0442\u043E", "\x9Elu\x9D", true},  // the Czech part stays
    };
    // The ways in share one set of expectations, so each of them has to apply the same naming rule
    // and send the same single message.
    const struct {
        const char* caller;
        const char* kind;       // the name a nameless object gets
        const char* extension;  // of the file given and of the object's name
        std::function<TOKWoggetto*(const std::string& file)> make;
    } callers[] = {
        {"picture from the disk", "image", ".gif",
         [&](const std::string& f) { return set->NewImageObject(f, false, 8, 8); }},
        {"picture chosen, converted copy", "image", ".gif",
         [&](const std::string& f) {
             // The picture is read from work.gif, but the sixth argument gives the file the user
             // chose. Both the object's name and the message must follow that path, so "work" may
             // not appear as the name.
             const std::string copy = Outside("work.gif");
             WriteFile(copy, ReadFile(f));
             return set->NewImageObject(copy, false, 8, 8, {}, f);
         }},
        {"bitmap converted on the way in", "image", ".gif", [&](const std::string& f) { return set->AddImageFile(f); }},
        {"file link", "file", ".txt", [&](const std::string& f) { return set->AddFileObject(f, nullptr); }},
    };
    for (const auto& c : callers) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(c.caller) + " " + n.stem);
            set->NewDocument();
            set->SetFontCharSet(238);
            recorder.texts.clear();
            // Only this caller reads a .bmp source. Its expected extension remains .gif, because
            // the object is named after the converted picture.
            const bool bitmap = std::string(c.caller).starts_with("bitmap");
            const std::string file = Outside(std::string(n.stem) + (bitmap ? ".bmp" : c.extension));
            WriteFile(file, bitmap ? ReadFile(Pictures + "rgb8x8.bmp") : ReadFile(Pictures + "tiny.gif"));
            TOKWoggetto* made = c.make(file);
            ASSERT_NE(made, nullptr);
            // Some callers return a registered object, which is not the test's to free, and others
            // a loose one, which is. Taking ownership only of the loose ones covers both, also
            // when a check leaves the function early.
            const std::unique_ptr<TOKWoggetto> loose(made->Registered() ? nullptr : made);
            // The star stands for the kind and the first free number. As the hypertext was just
            // emptied that is 1, giving "image1.gif" or "file1.txt".
            const std::string stem = *n.named == '*' ? std::string(c.kind) + "1" : n.named;
            EXPECT_EQ(made->GetFileName(), stem + c.extension);
            EXPECT_EQ(made->GetFileName().find('?'), std::string::npos);
            if (!n.told) {
                EXPECT_TRUE(recorder.texts.empty());
                continue;
            }
            ASSERT_EQ(recorder.texts.size(), 1u);
            const QString& text = recorder.texts.front();
            // The message must carry the full path with its original letters, although the
            // hypertext cannot hold them; the name the object received is checked separately, in
            // quotes.
            EXPECT_TRUE(text.contains(QString::fromUtf8(file))) << text.toStdString();
            EXPECT_TRUE(text.contains("cannot hold")) << text.toStdString();
            EXPECT_TRUE(text.contains("\"" + ShownText(*set, stem + c.extension) + "\"")) << text.toStdString();
        }
    }
    // Many files in one step: free numbers, one message naming each file.
    set->NewDocument();
    set->SetFontCharSet(238);
    recorder.texts.clear();
    std::vector<std::string> files;
    for (const char* stem : {"\u0444\u043E\u0442\u043E", "\u0432\u0438\u0434\u0435\u043E"}) {
        files.push_back(Outside(std::string(stem) + ".txt"));
        WriteFile(files.back(), stem);
    }
    {
        // While this object lives, messages about names are held back; when it goes out of scope
        // they come out as one. It needs a variable of its own, since an unnamed temporary would
        // end before the first file is added.
        const TFileNameNotice notice(set.get());
        EXPECT_EQ(set->AddFileObject(files[0], nullptr)->GetFileName(), "file1.txt");
        EXPECT_EQ(set->AddFileObject(files[1], nullptr)->GetFileName(), "file2.txt");
        EXPECT_TRUE(recorder.texts.empty());
    }
    ASSERT_EQ(recorder.texts.size(), 1u);
    for (const std::string& f : files) EXPECT_TRUE(recorder.texts[0].contains(QString::fromUtf8(f)));

    // A shortened name never takes the name of a picture already there; the
    // message gives the name the picture really got.
    set->NewDocument();
    set->SetFontCharSet(238);
    recorder.texts.clear();
    // Both names come down to the same Czech word: the first fits as it is, the second loses its
    // Cyrillic part. Their picture data differs, so the second cannot simply be answered with the
    // first image.
    const std::string czech = Outside("\u017Elu\u0165.gif");
    const std::string mixed = Outside("\u017Elu\u0165 \u0444\u043E\u0442\u043E.bmp");
    WriteFile(czech, ReadFile(Pictures + "tiny.gif"));
    WriteFile(mixed, ReadFile(Pictures + "rgb8x8.bmp"));
    TOKWoggetto* first = set->AddImageFile(czech);
    TOKWoggetto* second = set->AddImageFile(mixed);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetFileName(), "\x9Elu\x9D.gif");
    // The colliding name gets a number before its extension. The literal is split because "1"
    // directly after \x9D would be read as part of the hex escape.
    EXPECT_EQ(second->GetFileName(),
              "\x9Elu\x9D"
              "1.gif");
    // Only the shortened name is worth a message; the first file's name fitted completely.
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_TRUE(recorder.texts[0].contains("\"" + ShownText(*set, second->GetFileName()) + "\""))
        << recorder.texts[0].toStdString();
}

TEST_F(FactoryTest, PageImages) {
    // Without images: 100 x 100 showing nothing.
    auto empty = set->AddImmagineNew(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->Registered());
    EXPECT_EQ(empty->Rec().Get<rec::pimg::MainPicture>(), -1);
    for (std::int16_t v : {empty->Rec().Get<rec::pimg::NaturalWidth>(), empty->Rec().Get<rec::pimg::NaturalHeight>(),
                           empty->Rec().Get<rec::pimg::Width>(), empty->Rec().Get<rec::pimg::Height>()})
        EXPECT_EQ(v, 100);
    EXPECT_EQ(empty->Rec().Get<rec::pimg::Alignment>(), 4);
    EXPECT_FALSE(empty->IsFloating());

    TOKWoggetto* image = set->AddImageFile(Pictures + "anim3.gif");
    ASSERT_NE(image, nullptr);
    // An arbitrary value planted in the image's record, so that finding it again in the page
    // image's record proves it was copied from there.
    image->Rec().SetAt<std::int32_t>(rec::image::ZonesOffset, 0x6F000003);
    auto page = set->AddImmagineNew(nullptr);  // image 0 is taken
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Rec().Get<rec::pimg::MainPicture>(), image->Index());
    EXPECT_EQ(page->Rec().Get<rec::pimg::Width>(), 6);
    EXPECT_EQ(page->Rec().Get<rec::pimg::NaturalHeight>(), 5);
    EXPECT_EQ(page->Rec().GetStr<rec::pimg::AltText>(), "anim3");
    EXPECT_EQ(page->Rec().At<std::int32_t>(rec::pimg::ZonesOffset), 0x6F000003);
    set->CopyAltText = false;
    EXPECT_EQ(set->AddImmagineNew(image)->Rec().GetStr<rec::pimg::AltText>(), "");

    // An unregistered image is registered on the way.
    TOKWoggetto* loose = set->NewImageObject(Pictures + "grey.jpg", false, 8, 8);
    // A page image refers to its picture by index, and a loose image has none to refer to.
    // AddImmagineNew therefore registers it first and then stores the index it got.
    ASSERT_FALSE(loose->Registered());
    auto showsLoose = set->AddImmagineNew(loose);
    EXPECT_TRUE(loose->Registered());
    EXPECT_EQ(showsLoose->Rec().Get<rec::pimg::MainPicture>(), loose->Index());

    TOKWset other(&env);
    // An index is only meaningful within its own hypertext. In this one the same number could name
    // a different image, so the call returns null and reports the mix-up.
    TOKWoggetto* foreign = other.AddImageFile(Pictures + "tiny.gif");
    EXPECT_EQ(set->AddImmagineNew(foreign), nullptr);
    EXPECT_EQ(responder.texts.back(), "Different OKWset in AddImmagineNew!");
}

TEST_F(FactoryTest, LinkStatusFollowsTheSchemeAsWritten) {
    // The scheme is compared with its case: "http:" gives 7, but "HTTP:" gets the same 4 as https
    // and ftp. The address itself is kept as written and becomes the link's name.
    const struct {
        const char* address;
        int status;
    } cases[] = {{"http://example.org/", 7}, {"HTTP://example.org/", 4},  {"mailto:a@b.c", 8},
                 {"ondix:site.okw|2", 6},    {"https://example.org/", 4}, {"ftp://example.org/", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto link = set->NewLinkObject(c.address);
        EXPECT_EQ(link->Kind(), internetLink);
        EXPECT_FALSE(link->Registered());
        EXPECT_EQ(link->Status(), c.status);
        EXPECT_EQ(link->GetName(), c.address);
    }
}

TEST_F(FactoryTest, FileObjectsHoldACopyInTheTempFolder) {
    const std::string source = Outside("report.pdf");
    WriteFile(source, "first");
    TOKWoggetto* file = set->AddFileObject(source, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Registered());
    EXPECT_EQ(file->Kind(), genLink);
    EXPECT_EQ(file->Status(), 4);
    EXPECT_EQ(file->GetFileName(), "report.pdf");
    // The object points at its own copy and not at the source, so the user's file can change or
    // disappear without affecting the hypertext.
    EXPECT_EQ(file->ExternalFileName, set->GetTempFolder() + "/report.pdf");
    EXPECT_EQ(ReadFile(file->ExternalFileName), "first");

    // Reusing it: our previous copy goes, the new file is copied.
    const std::string previous = file->ExternalFileName;
    const std::string next = Outside("notes.txt");
    WriteFile(next, "second");
    EXPECT_EQ(set->AddFileObject(next, file), file);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(previous)));
    EXPECT_EQ(ReadFile(file->ExternalFileName), "second");

    // A name that came from elsewhere is never deleted.
    const std::string victim = Outside("victim.txt");
    WriteFile(victim, "keep");
    // Points the object at a file outside the temp folder. The same reuse that removed the copy of
    // report.pdf above must now replace the name but leave the old file in place.
    file->ExternalFileName = victim;
    set->AddFileObject(next, file);
    EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(FactoryTest, ImportImageCopiesFromAnotherHypertextOrReusesTheSame) {
    TOKWset other(&env);
    TOKWoggetto* theirs = other.AddImageFile(Pictures + "anim3.gif");
    ASSERT_NE(theirs, nullptr);
    ASSERT_FALSE(theirs->GetPicture()->Empty());  // their data now lies in their temp folder

    TOKWoggetto* copy = set->ImportImage(*theirs);
    ASSERT_NE(copy, nullptr);
    // The imported copy is not registered, so the caller owns it.
    std::unique_ptr<TOKWoggetto> owned(copy);
    EXPECT_FALSE(copy->Registered());
    EXPECT_EQ(copy->Hypertext(), set.get());
    EXPECT_EQ(MainData(*copy), ReadFile(Pictures + "anim3.gif"));
    // The copy carries its data in the main block. Keeping the path would tie it to a file in the
    // other hypertext's temp folder.
    EXPECT_TRUE(copy->ExternalFileName.empty());

    TOKWoggetto* ours = set->AddImageFile(Pictures + "anim3.gif");
    // Now that a registered image with the same data exists, the import returns that one. A caller
    // may therefore free the result only when it is not registered.
    EXPECT_EQ(set->ImportImage(*theirs), ours);
    TOKWoggetto link;
    link.SetKind(internetLink);
    EXPECT_EQ(set->ImportImage(link), nullptr);
}

class PrototypeTest : public FactoryTest {
protected:
    // Builds a prototype whose main block is a 4-byte length, the object ids at 4 bytes each, and
    // then the free text. The length counts bytes and not ids: three ids give 12, so the text
    // starts at offset 16.
    TOKWoggetto* Prototype(TOKWset& where, const std::string& name, const std::vector<std::int32_t>& ids,
                           const std::string& tail) {
        auto* proto = new TOKWoggetto;
        proto->SetKind(custom);
        proto->SetHypertext(&where);
        proto->Release();
        proto->InitNew();
        proto->SetName(name);
        std::string block(4, '\0');
        const auto length = static_cast<std::int32_t>(4 * ids.size());
        std::memcpy(block.data(), &length, 4);
        for (std::int32_t id : ids) block.append(reinterpret_cast<const char*>(&id), 4);
        block += tail;
        proto->SetMainBlock(std::make_unique<TMemoryStream>(block));
        proto->SetSecondBlock(std::make_unique<TMemoryStream>("attrs"));
        proto->Register(-1);
        return proto;
    }
};

TEST_F(PrototypeTest, ImportBringsFilesAlongAndMapsTheirIds) {
    TOKWset library(&env);
    const std::string doc = Outside("manual.txt");
    WriteFile(doc, "manual");
    TOKWoggetto* file = library.AddFileObject(doc, nullptr);
    TOKWoggetto* image = library.AddImageFile(Pictures + "tiny.gif");
    TOKWoggetto* ours = set->AddImageFile(Pictures + "grey.jpg");
    // The picture data differs from the library's tiny.gif, so the match made during the import
    // can only come from the kind and the name.
    ours->Rec().SetStr<rec::image::Name>("tiny");  // same kind and display name as the library's image
    // The 0 in the middle is an empty reference. It has to stay 0 in its place, so the ids around
    // it keep their positions.
    TOKWoggetto* source = Prototype(library, "Gallery", {file->GetId(), 0, image->GetId()}, "TAIL");

    TOKWoggetto* imported = nullptr;
    // The result is 3 when every reference could be resolved, 2 when one could not, and 1 when a
    // prototype of that name already exists, whether or not it is overwritten.
    EXPECT_EQ(set->ImportPrototype(*source, imported, false), 3);
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(imported->Registered());
    EXPECT_EQ(imported->GetName(), "Gallery");
    const std::string block = MainData(*imported);
    ASSERT_EQ(block.size(), 4u + 12u + 4u);
    // Receives the length in v[0] and the three ids in v[1] to v[3].
    std::int32_t v[4];
    std::memcpy(v, block.data(), 16);
    EXPECT_EQ(v[0], 12);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], ours->GetId());
    EXPECT_EQ(block.substr(16), "TAIL");
    // The file object did not exist here before, so its id is a new one that must lead to the copy
    // in this hypertext, not to the library's object.
    TOKWoggetto* copied = set->GetObject(v[1]);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Kind(), genLink);
    EXPECT_EQ(copied->GetFileName(), "manual.txt");
    EXPECT_TRUE(set->IsOwnTempFile(copied->ExternalFileName));
    EXPECT_EQ(ReadFile(copied->ExternalFileName), "manual");
    EXPECT_EQ(imported->SecondBlock()->Bytes(), "attrs");

    std::vector<TOKWoggetto*> users;
    set->FindPrototypesUsing(*copied, users);
    EXPECT_EQ(users, std::vector<TOKWoggetto*>{imported});

    // A prototype of that name exists now: without overwrite nothing is copied.
    TOKWoggetto* changed = Prototype(library, "GALLERY", {}, "NEW");
    TOKWoggetto* hit = nullptr;
    EXPECT_EQ(set->ImportPrototype(*changed, hit, false), 1);
    EXPECT_EQ(hit, imported);
    EXPECT_EQ(MainData(*imported), block);
    // Overwriting replaces the data inside the existing object, so the pointer from the first
    // import still reaches the prototype, now with the new text.
    EXPECT_EQ(set->ImportPrototype(*changed, hit, true), 1);
    EXPECT_EQ(MainData(*imported).substr(4), "NEW");
}

TEST_F(PrototypeTest, AnObjectMissingInTheSourceGivesTwoAndAnEmptyId) {
    TOKWset library(&env);
    // The library has no file object at slot 40, so the reference leads nowhere.
    TOKWoggetto* source = Prototype(library, "Broken", {MakeObjectId(genLink, 40)}, "");
    TOKWoggetto* imported = nullptr;
    EXPECT_EQ(set->ImportPrototype(*source, imported, false), 2);
    const std::string block = MainData(*imported);
    ASSERT_EQ(block.size(), 8u);
    // Starts at -1, so the 0 checked below must have been read from the block. The prototype is
    // imported in spite of the unresolved id, which is cleared but keeps its 4 bytes.
    std::int32_t id = -1;
    std::memcpy(&id, block.data() + 4, 4);
    EXPECT_EQ(id, 0);
}

TEST_F(PrototypeTest, AFileObjectNamingAPathOutsideIsNotCopied) {
    TOKWset library(&env);
    const std::string secret = Outside("secret.txt");
    WriteFile(secret, "secret");
    // Built by hand because AddFileObject would make a copy in the library's temp folder and point
    // the object there, and the outside path would never reach the import.
    auto* file = new TOKWoggetto;
    file->SetKind(genLink);
    file->SetHypertext(&library);
    file->Release();
    file->InitNew();
    file->SetName("secret.txt");
    file->ExternalFileName = secret;  // as an object stream may bring it
    file->Register(-1);
    TOKWoggetto* source = Prototype(library, "Leak", {file->GetId()}, "");
    TOKWoggetto* imported = nullptr;
    // The reference is treated like one to an object that does not exist. The checks after it make
    // sure that neither a half-made file object nor a copied file stays behind.
    EXPECT_EQ(set->ImportPrototype(*source, imported, false), 2);
    EXPECT_EQ(set->CountUsed(genLink), 0);
    EXPECT_TRUE(TempEntries().empty());
}

}  // namespace
}  // namespace tavora
