#include "document/uOKWfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "foundation/uMsgDir.h"
#include "platform/Memory.h"

namespace tavora {
namespace {

namespace fs = std::filesystem;

// An open document keeps its file locked, and the suite runs its cases side
// by side, each in a process of its own: two cases opening the same fixture
// would find it locked. Each process reads the fixtures from its own copy.
std::string PrivateDataCopy() {
    const fs::path copy = fs::temp_directory_path() / ("tavora-document-data-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(TAVORA_TEST_DATA, copy, fs::copy_options::recursive);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("tavora-document-data-" + std::to_string(::getpid())), ignored);
    });
    return copy.string();
}

const std::string Data = PrivateDataCopy();

Environment TestEnv() {
    Environment env;
    env.userName = "tester";
    env.pixelsPerInch = 96;
    env.tempRoot = "/tmp/";
    return env;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string I32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Records every box and answers questions from a script (then No).
class Responder : public IMessageResponder {
public:
    Responder() { SetMessageResponder(this); }
    ~Responder() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        kinds.push_back(request.kind);
        texts.push_back(request.text);
        if (!script.empty() && (request.kind == MessageKind::YesNo || request.kind == MessageKind::YesNoAll)) {
            const int answer = script.front();
            script.pop_front();
            return answer;
        }
        return DefaultAnswer(request.kind);
    }
    void Reset() {
        kinds.clear();
        texts.clear();
    }
    std::vector<MessageKind> kinds;
    std::vector<std::string> texts;
    std::deque<int> script;
};

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/okwfile.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        SetDocumentReadHook(nullptr);
        SetDocumentWriteSeam(nullptr);
        SetDocumentStepSeam(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string In(const std::string& name) const { return dir + "/" + name; }
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    Environment env = TestEnv();
    Responder responder;
    std::string dir;
};

// A new object of the kind made the usual way, registered in any slot.
TOKWoggetto* Add(TOKWset& set, TOggettiHel kind, bool inUse) {
    auto* object = kind == testoHtml ? new TOKWtesto : new TOKWoggetto;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    if (inUse) object->InitNew();
    object->Register(-1);
    return object;
}

std::unique_ptr<TMemoryStream> Block(const std::string& bytes) { return std::make_unique<TMemoryStream>(bytes); }

// The in-use and free objects of the round trip, one pair per storable kind.
const TOggettiHel StorableKinds[] = {testoHtml,   internetLink,   genLink,   keyword,  immagine,  programma,
                                     tabellaHtml, mappaFrame,     speclink,  shortObj, custom,    dbloc,
                                     immagineNew, stileParagrafo, fontFace,  formato,  inputStat, inputDin,
                                     bottoneCGI,  inizioForm,     multiMedia};

bool HasMain(TOggettiHel kind) {
    for (TOggettiHel k : {testoHtml, genLink, immagine, tabellaHtml, mappaFrame, speclink, shortObj, custom, dbloc,
                          inputStat, inputDin, multiMedia})
        if (k == kind) return true;
    return false;
}
bool HasSecond(TOggettiHel kind) {
    for (TOggettiHel k : {testoHtml, tabellaHtml, speclink, shortObj, custom, dbloc, immagineNew, inputStat, inputDin,
                          bottoneCGI, inizioForm, multiMedia})
        if (k == kind) return true;
    return false;
}

const std::string Placement = "PLACEMENT-20-BYTES!!";
const std::string PageImageCode = "<b>code</b>";

void FillEveryKind(TOKWset& set, bool withFree = true) {
    for (TOggettiHel kind : StorableKinds) {
        TOKWoggetto* used = Add(set, kind, true);
        const std::string tag = std::to_string(kind);
        used->SetName("name " + tag);
        if (HasMain(kind) && kind != testoHtml) used->SetMainBlock(Block("main data of kind " + tag));
        if (HasSecond(kind)) used->SetSecondBlock(Block(I32(0) + "second=\"" + tag + "\""));
        if (kind == programma) used->SetStatus(status::prog::InUse);
        if (kind == internetLink) {
            used->SetName("http://example.com/");
            used->SetStatus(status::link::Http);  // what reading gives an address beginning "http:"
        }
        if (kind == tabellaHtml) used->SetMainBlock(Block(I32(-1)));
        if (kind == immagineNew) {
            used->SetFloating(true);
            std::memcpy(used->Rec().data() + rec::pimg::FloatOffset, Placement.data(), rec::pimg::FloatBytes);
            used->SetSecondBlock(Block(I32(0) + PageImageCode));
        }
        if (withFree) Add(set, kind, false);
    }
}

TEST_F(FileTest, EveryStorableKindRoundTripsByteIdenticalApartFromTheSaveCounter) {
    TOKWset set(&env);
    FillEveryKind(set);
    ASSERT_TRUE(set.SaveToFile(In("a.okw"))) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
    ASSERT_TRUE(set.SaveToFile(In("b.okw")));
    EXPECT_TRUE(responder.texts.empty());

    std::string a = Slurp(In("a.okw")), b = Slurp(In("b.okw"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(hdr::SaveCounter, 4), I32(3));
    EXPECT_EQ(b.substr(hdr::SaveCounter, 4), I32(4));
    a.replace(hdr::SaveCounter, 4, 4, '\0');
    b.replace(hdr::SaveCounter, 4, 4, '\0');
    EXPECT_TRUE(a == b);

    // Same objects at the same indices, free ones included, with their blocks.
    for (TOggettiHel kind : StorableKinds) {
        SCOPED_TRACE(int(kind));
        const std::int32_t count = set.Count(kind);
        ASSERT_GE(count, 2);
        TOKWoggetto* used = set.GetObjectAt(kind, count - 2);
        TOKWoggetto* freed = set.GetObjectAt(kind, count - 1);
        ASSERT_TRUE(used && freed);
        EXPECT_FALSE(used->IsFree());
        EXPECT_TRUE(freed->IsFree());
        if (HasMain(kind) && kind != testoHtml && kind != tabellaHtml) {
            ASSERT_TRUE(used->LoadMainBlock());
            EXPECT_EQ(used->MainBlock()->Bytes(), "main data of kind " + std::to_string(kind));
        }
        if (HasSecond(kind) && kind != immagineNew) {
            ASSERT_NE(used->SecondBlock(), nullptr);
            EXPECT_EQ(used->SecondBlock()->Bytes(), I32(0) + "second=\"" + std::to_string(kind) + "\"");
        }
    }
    // The floating placement travels in front of the page image's code.
    TOKWoggetto* image = set.GetObjectAt(immagineNew, set.Count(immagineNew) - 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->Rec().data() + rec::pimg::FloatOffset), 20), Placement);
    EXPECT_EQ(image->SecondBlock()->Bytes(), I32(0) + PageImageCode);
}

// A file cut short anywhere (in its header, its table of kinds, its
// records or its data) is refused, and the message says why, whichever
// byte it ends before.
TEST_F(FileTest, AFileCutAtAnyLengthIsRefusedWithItsReason) {
    const std::string path = In("cut.okw");
    {
        TOKWset set(&env);
        FillEveryKind(set, false);
        ASSERT_TRUE(set.SaveToFile(path));
    }
    const std::size_t size = fs::file_size(path);
    std::string unexplained;
    // Cut from the end, a byte at a time.
    for (std::size_t length = size - 1; length > 0; --length) {
        ASSERT_EQ(::truncate(path.c_str(), off_t(length)), 0);
        responder.Reset();
        TOKWset set(&env);
        set.LockOnLoad = false;
        const bool opened = set.LoadFromFile(path);
        const std::string said = responder.texts.empty() ? std::string() : responder.texts.back();
        const std::string lead = "Error reading file: " + path + "\r";
        // Past the header, wherever it ends, the reason is that it is cut short.
        const bool cutShort = length < HeaderBytes || said.find("cut short") != std::string::npos;
        if (opened || !said.starts_with(lead) || said.size() == lead.size() || !cutShort)
            unexplained += std::to_string(length) + (opened ? " (opened) " : " ");
    }
    EXPECT_EQ(unexplained, "") << "of " << size << " bytes";
}

TEST_F(FileTest, AnEmptiedSlotIsWrittenAsAFreeRecord) {
    TOKWset set(&env);
    TOKWoggetto* k[3];
    for (auto*& o : k) {
        o = Add(set, keyword, true);
        o->SetName("kw");
    }
    k[1]->SetKind(programma);  // empties its slot; the object is ours now
    std::unique_ptr<TOKWoggetto> owned(k[1]);
    ASSERT_EQ(set.GetObjectAt(keyword, 1), nullptr);

    ASSERT_TRUE(set.SaveToFile(In("slots.okw")));
    ASSERT_EQ(set.Count(keyword), 3);
    EXPECT_TRUE(set.GetObjectAt(keyword, 1)->IsFree());
    EXPECT_EQ(set.GetObjectAt(keyword, 2)->GetName(), "kw");
}

// ---- the Part's edge cases ----

struct LoadCase {
    const char* file;
    bool loads;
    // Expected boxes: the kind and the start of each text ("@" = the file's own path).
    std::vector<std::pair<MessageKind, std::string>> messages;
    std::function<void(TOKWset&, const std::string& path)> check;
};

const std::string ReadError = "Error reading file: @";

std::vector<LoadCase> LoadCases() {
    using K = MessageKind;
    const auto damaged = [](const char* name) { return LoadCase{name, false, {{K::Info, ReadError}}, nullptr}; };
    std::vector<LoadCase> cases = {
        {"site_v2.okw",
         true,
         {},
         [](TOKWset& s, const std::string&) {
             EXPECT_EQ(s.Count(testoHtml), 2);
             EXPECT_EQ(s.GetObjectAt(testoHtml, 0)->MainBlock()->Size(), 29);
             EXPECT_TRUE(s.GetObjectAt(testoHtml, 1)->IsFree());
             EXPECT_EQ(s.GetObjectAt(internetLink, 0)->Status(), 7);
             EXPECT_EQ(s.GetExpPrefix(), "fixsite");
             EXPECT_EQ(s.GetSiteOption("cart"), "js.js");
             EXPECT_EQ(s.DefaultStyle(), s.GetObjectAt(stileParagrafo, 0));
             EXPECT_EQ(s.DefaultTableStyle(), s.GetObjectAt(stileParagrafo, 1));
             EXPECT_NE(s.FindPageByExportName("HOME"), nullptr);
         }},
        {"v1_map_link.okw",
         true,
         {},
         [](TOKWset& s, const std::string&) {
             EXPECT_EQ(s.GetVersion(), 1);
             EXPECT_EQ(s.GetExpPrefix(), "v1_map_l");
             EXPECT_EQ(s.Count(zipLink), 0);
             EXPECT_EQ(s.Count(mappaClic), 0);
             EXPECT_EQ(s.Count(immagine), 2);
             EXPECT_EQ(s.Count(genLink), 2);
             TOKWoggetto* map = s.GetObject(0x06000000);
             ASSERT_NE(map, nullptr);
             EXPECT_EQ(map->Kind(), immagine);
             EXPECT_EQ(map->GetName(), "Site map");
             EXPECT_EQ(map->Rec().Get<rec::image::OldMapId>(), 0);
             EXPECT_EQ(map->Rec().Get<rec::image::ZonesMark>(), 0);
             EXPECT_EQ(map->Rec().Get<rec::image::ChangeStamp>(), 9);
             TOKWoggetto* manual = s.GetObject(0x02000000);
             ASSERT_NE(manual, nullptr);
             EXPECT_EQ(manual->Kind(), genLink);
             EXPECT_EQ(manual->GetFileName(), "manual.txt");
             ASSERT_TRUE(manual->LoadMainBlock());
             EXPECT_TRUE(manual->MainBlock()->Bytes().starts_with("manual line 000\r\n"));
             const TObjectRecord& page = s.GetObjectAt(testoHtml, 0)->Rec();
             EXPECT_EQ(s.GetObjectAt(testoHtml, 0)->MainBlock()->Bytes(), std::string("Old text", 9));
             EXPECT_EQ(page.Get<rec::page::Language>(), 1033);
             EXPECT_EQ(page.Get<rec::page::TextVersion>(), 1);
             EXPECT_EQ(page.Get<rec::page::ChangeStamp>(), 9);
             EXPECT_EQ(page.Get<rec::page::HeaderPage>(), -1);
             EXPECT_EQ(page.Get<rec::page::FooterPage>(), -1);
             EXPECT_EQ(page.Get<rec::page::SlideInterval>(), 5);
             EXPECT_TRUE(s.GetObjectAt(testoHtml, 1)->IsFree());
             const TObjectRecord& photo = s.GetObjectAt(immagine, 0)->Rec();
             EXPECT_EQ(photo.Get<rec::image::OldMapId>(), -1);
             EXPECT_EQ(photo.Get<rec::image::ChangeStamp>(), 9);
             EXPECT_EQ(s.GetObjectAt(genLink, 0)->Rec().Get<rec::file::ChangeStamp>(), 9);
             EXPECT_NE(s.DefaultStyle(), nullptr);
         }},
        {"cover_out_of_range.okw",
         true,
         {},
         [](TOKWset& s, const std::string&) {
             EXPECT_EQ(s.Count(testoHtml), 2);
             EXPECT_EQ(s.GetCoverPage(), 0);
             EXPECT_EQ(s.GetContentsPage(), 0);
         }},
        {"long_strings.okw",
         true,
         {},
         [](TOKWset& s, const std::string&) {
             EXPECT_EQ(s.Header().Str(hdr::Title, 79), std::string(79, 'H'));
             EXPECT_EQ(s.GetObjectAt(testoHtml, 0)->GetName(), std::string(71, 'T'));
             EXPECT_EQ(s.GetObjectAt(genLink, 0)->GetFileName(), std::string(78, 'F'));
             const std::string name = static_cast<TOKWtesto*>(s.GetObjectAt(testoHtml, 0))->GetExportName();
             EXPECT_TRUE(name == "abc" || name.empty());
         }},
        {"empty.okw",
         true,
         {},
         [](TOKWset& s, const std::string& path) {
             EXPECT_EQ(s.GetExpPrefix(), "empty_ok");
             EXPECT_EQ(s.OKWFileName, path);
             EXPECT_EQ(s.CountUsed(testoHtml), 0);
         }},
        {"short_1000.okw", false, {{K::Info, ReadError}}, nullptr},
        {"header_only.okw", false, {{K::Info, ReadError}}, nullptr},
        {"bad_signature.okw", false, {{K::Info, "Unrecognized format."}, {K::Info, ReadError}}, nullptr},
        {"version3.okw", false, {{K::Error, "Unsupported file.\r"}, {K::Info, ReadError}}, nullptr},
        {"lastkind27.okw", false, {{K::Info, "Unsupported file.\r"}, {K::Info, ReadError}}, nullptr},
        {"v1_too_old.okw",
         false,
         {{K::Info,
           "Warning: this file was saved by a version of the program\rolder than 0.98. It is no longer "
           "supported. UNSUPPORTED\r"},
          {K::Info, ReadError}},
         nullptr},
    };
    for (const char* name : {"damaged_block_outside.okw", "damaged_block_overflow.okw", "damaged_block_past_end.okw",
                             "damaged_count_overflow.okw", "damaged_kind14.okw", "damaged_kind15.okw",
                             "damaged_kind25.okw", "damaged_kind_offset.okw", "damaged_negative_block.okw",
                             "damaged_negative_count.okw", "damaged_negative_length.okw", "damaged_negative_offset.okw",
                             "damaged_negative_size.okw", "damaged_records_truncated.okw"})
        cases.push_back(damaged(name));
    return cases;
}

TEST_F(FileTest, FixturesLoadOrFailCleanlyKeepingTheDocument) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.file);
        // The document in memory before: a loaded one with a marker object.
        TOKWset set(&env);
        ASSERT_TRUE(set.LoadFromFile(Data + "/damaged_base_ok.okw"));
        TOKWoggetto* marker = set.GetObjectAt(keyword, 0);
        const auto file = set.DocumentFile();
        responder.Reset();

        const std::string path = Data + "/" + c.file;
        EXPECT_EQ(set.LoadFromFile(path), c.loads);
        ASSERT_EQ(responder.texts.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            std::string expected = c.messages[i].second;
            if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
            EXPECT_EQ(responder.kinds[i], c.messages[i].first) << i;
            EXPECT_TRUE(responder.texts[i].starts_with(expected)) << responder.texts[i];
            // No fixture fails to be read by the system: none may say so.
            EXPECT_EQ(responder.texts[i].find("Input/output error"), std::string::npos) << responder.texts[i];
        }
        if (c.loads) {
            EXPECT_EQ(set.OKWFileName, path);
            EXPECT_FALSE(set.Modified);
            if (c.check) c.check(set, path);
        } else {
            EXPECT_EQ(set.GetObjectAt(keyword, 0), marker);
            EXPECT_EQ(marker->GetName(), "kw");
            EXPECT_EQ(set.OKWFileName, Data + "/damaged_base_ok.okw");
            EXPECT_EQ(set.DocumentFile(), file);
        }
    }
}

TEST_F(FileTest, SavingNamesTheDocumentKeepsTheBackupAndCopiesWithoutSwitching) {
    const std::string site = In("site.okw");
    TOKWset set(&env);
    ASSERT_TRUE(set.SaveToFile(site));
    EXPECT_EQ(set.Header().Str(hdr::Title, 79), "site.");
    EXPECT_EQ(set.GetExpPrefix(), "site_okw");
    EXPECT_EQ(set.SaveCounter(), 3);
    EXPECT_EQ(set.OKWFileName, site);
    ASSERT_NE(set.DocumentFile(), nullptr);
    EXPECT_TRUE(set.DocumentFile()->IsSameFile(site));

    // Onto the open file: the previous content becomes site.bak.
    const std::string previous = Slurp(site);
    Add(set, keyword, true)->SetName("added");
    ASSERT_TRUE(set.SaveToFile(site));
    EXPECT_TRUE(Slurp(In("site.bak")) == previous);
    EXPECT_FALSE(Slurp(site) == previous);
    EXPECT_EQ(set.GetObjectAt(keyword, 0)->GetName(), "added");
    EXPECT_EQ(Listing(), (std::set<std::string>{"site.okw", "site.bak"}));

    // A copy: the document keeps its file and is not read again, and its
    // image, still in that file, is found there even though the copy put
    // it elsewhere behind a longer page.
    ASSERT_TRUE(set.LoadFromFile(Data + "/site_v2.okw"));
    const auto file = set.DocumentFile();
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    ASSERT_TRUE(image->MainInDocumentFile());
    set.GetObjectAt(testoHtml, 0)->SetMainBlock(Block(std::string(1000, 'p')));
    ASSERT_TRUE(set.SaveToFile(In("copy.okw"), 2, TSaveMode::Copy));
    EXPECT_EQ(set.OKWFileName, Data + "/site_v2.okw");
    EXPECT_EQ(set.DocumentFile(), file);
    EXPECT_EQ(set.GetObjectAt(immagine, 0), image);
    ASSERT_TRUE(image->LoadMainBlock());
    EXPECT_TRUE(image->MainBlock()->Bytes().starts_with("GIF89a"));
    TOKWset other(&env);
    ASSERT_TRUE(other.LoadFromFile(In("copy.okw")));
    EXPECT_EQ(other.GetObjectAt(testoHtml, 0)->MainBlock()->Bytes(), std::string(1000, 'p'));
    ASSERT_TRUE(other.GetObjectAt(immagine, 0)->LoadMainBlock());
    EXPECT_EQ(other.GetObjectAt(immagine, 0)->MainBlock()->Bytes(), image->MainBlock()->Bytes());
}

TEST_F(FileTest, LargeFilesASaveReplacesGoTheWaySmallOnesDo) {
    // A large file that loses its last name in a save is let go by a worker
    // thread; the names must end exactly as for a small one. (Sparse files:
    // large without a block written.)
    const std::string site = In("site.okw"), backup = In("site.bak"), other = In("other.okw");
    TOKWset set(&env);
    ASSERT_TRUE(set.SaveToFile(site));
    std::ofstream(backup).close();
    fs::resize_file(backup, std::uintmax_t(64) << 20);
    const std::string previous = Slurp(site);
    Add(set, keyword, true)->SetName("added");
    ASSERT_TRUE(set.SaveToFile(site));
    EXPECT_TRUE(Slurp(backup) == previous);

    // Without a backup the replaced file itself goes.
    set.MakeBackup = false;
    std::ofstream(other).close();
    fs::resize_file(other, std::uintmax_t(64) << 20);
    ASSERT_TRUE(set.SaveToFile(other, 2, TSaveMode::Copy));
    EXPECT_LT(fs::file_size(other), std::uintmax_t(1) << 20);
    TOKWset copy(&env);
    ASSERT_TRUE(copy.LoadFromFile(other));
    EXPECT_EQ(copy.GetObjectAt(keyword, 0)->GetName(), "added");
    EXPECT_EQ(Listing(), (std::set<std::string>{"site.okw", "site.bak", "other.okw"}));
}

TEST_F(FileTest, BlocksClaimingTheDataAreaOverAndOverAreRefused) {
    // The page's text and its second block each claim the whole data area:
    // inside the file, but more bytes than the file has to give.
    std::string bytes = Slurp(Data + "/site_v2.okw");
    constexpr std::size_t page = 2294, dataStart = 4124;
    const auto area = static_cast<std::int32_t>(bytes.size() - dataStart);
    const std::string ownSize = bytes.substr(page + 185, 4), secondSize = bytes.substr(page + 243, 4);
    bytes.replace(page + 0, 4, I32(0));
    bytes.replace(page + 185, 4, I32(area));
    bytes.replace(page + 239, 4, I32(0));
    bytes.replace(page + 243, 4, I32(area));
    Spit(In("greedy.okw"), bytes);
    TOKWset set(&env);
    EXPECT_FALSE(set.LoadFromFile(In("greedy.okw")));
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_EQ(responder.texts[0], "Error reading file: " + In("greedy.okw") +
                                      "\rIts objects' data claim more bytes than its data area holds (" +
                                      std::to_string(area) +
                                      " bytes): several objects claim the same bytes, "
                                      "which a document never does.");

    // As many bytes as they had, though both at the data area's start, claim
    // no more than the data area holds; but they claim the same bytes, and
    // those at their own places are left to no object, which the next save
    // would drop: refused for that, saying whose.
    const std::string ownPlace = Slurp(Data + "/site_v2.okw").substr(page + 0, 4);
    const std::string secondPlace = Slurp(Data + "/site_v2.okw").substr(page + 239, 4);
    bytes.replace(page + 185, 4, ownSize);
    bytes.replace(page + 243, 4, secondSize);
    Spit(In("greedy.okw"), bytes);
    responder.Reset();
    EXPECT_FALSE(set.LoadFromFile(In("greedy.okw")));
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_NE(responder.texts[0].find(") lies over its other data: the size or place stored for one of them is "
                                      "damaged."),
              std::string::npos)
        << responder.texts[0];
    // At their own places, as saved, they open.
    bytes.replace(page + 0, 4, ownPlace);
    bytes.replace(page + 239, 4, secondPlace);
    Spit(In("greedy.okw"), bytes);
    EXPECT_TRUE(set.LoadFromFile(In("greedy.okw")));
}

// Pictures left in the file claim the data area as data read into memory
// does: thousands of pictures naming one block would make every save write
// that block once each. Such a file is refused, saying why.
TEST_F(FileTest, PicturesSharingOneDataBlockAreRefusedSayingWhy) {
    const std::string path = In("shared.okw");
    {
        TOKWset made(&env);
        Add(made, testoHtml, true)->SetMainBlock(Block("<P>text"));
        for (int i = 0; i < 40; ++i)
            Add(made, immagine, true)->SetMainBlock(Block(i == 0 ? std::string(100 * 1024, 'p') : "small"));
        ASSERT_TRUE(made.SaveToFile(path));
    }
    std::string bytes = Slurp(path);
    TFileLayout layout;
    {
        TOKWset reader(&env);
        ASSERT_TRUE(reader.ReadHeader(*TDocumentFile::Open(path), layout));
    }
    const TKindEntry& pictures = layout.table[immagine];
    const auto record = [&](int i) {
        return static_cast<std::size_t>(layout.recordStart + pictures.offset + std::int64_t(i) * pictures.size);
    };
    // Every picture made to name the first one's block.
    for (const std::size_t field : {rec::image::MainPos::offset, rec::image::MainSize::offset})
        for (int i = 1; i < 40; ++i) bytes.replace(record(i) + field, 4, bytes.substr(record(0) + field, 4));
    Spit(path, bytes);

    TOKWset set(&env);
    EXPECT_FALSE(set.LoadFromFile(path));
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_TRUE(responder.texts[0].starts_with("Error reading file: " + path + "\rIts objects' data claim more bytes"))
        << responder.texts[0];
    EXPECT_NE(responder.texts[0].find("several objects claim the same bytes"), std::string::npos);
}

// Every stored size and place of every kind is checked at open against
// what the file holds. One that cannot be read as stored is refused, saying
// why and whose it is: read as "no data", the next save would drop the
// bytes. So is a size of 0 where the object's bytes still lie in the file,
// claimed by no object. The sizes a file may hold are let through: no data
// where there is none, and the pair an older writer left unwritten.
TEST_F(FileTest, EveryStoredSizeAndPlaceIsCheckedAtOpenSayingWhy) {
    const std::string path = In("damaged.okw");
    {
        TOKWset made(&env);
        TOKWoggetto* page = Add(made, testoHtml, true);
        page->SetName("Home");
        page->SetMainBlock(Block("<P>Hello base text" + std::string(1, '\0')));
        page->SetSecondBlock(Block(I32(0) + "name=\"code\""));
        Add(made, testoHtml, true)->SetMainBlock(Block("<P>plain" + std::string(1, '\0')));
        TOKWoggetto* photo = Add(made, immagine, true);
        photo->SetName("photo");
        photo->SetMainBlock(Block(std::string(4096, 'p')));
        Add(made, immagine, true)->SetName("empty");  // a picture with no bytes
        Add(made, inputStat, true)->SetMainBlock(Block("field value"));
        Add(made, tabellaHtml, true)->SetMainBlock(Block(I32(-1)));
        Add(made, keyword, true)->SetName("word");
        // A picture placed in a line, and one floating with its placement.
        TOKWoggetto* inLine = Add(made, immagineNew, true);
        inLine->SetFloating(false);
        inLine->SetSecondBlock(Block(I32(0) + "alt=\"in line\""));
        TOKWoggetto* floating = Add(made, immagineNew, true);
        floating->SetFloating(true);
        floating->SetSecondBlock(Block(I32(0) + "alt=\"floating\""));
        // A link and a form whose whole address and action have blocks of their own.
        made.NewLinkObject("http://example.com/" + std::string(200, 'l')).release()->Register(-1);
        std::unique_ptr<TOKWoggetto> form = made.NewObjectOfKind(inizioForm);
        form->SetFormValues("/" + std::string(300, 'a'), "");
        form.release()->Register(-1);
        ASSERT_TRUE(made.SaveToFile(path));
    }
    const std::string saved = Slurp(path);
    TFileLayout layout;
    {
        TOKWset reader(&env);
        ASSERT_TRUE(reader.ReadHeader(*TDocumentFile::Open(path), layout));
    }
    const auto field = [&](TOggettiHel kind, int index, std::size_t offset) {
        return static_cast<std::size_t>(layout.recordStart + layout.table[kind].offset +
                                        std::int64_t(index) * layout.table[kind].size) +
               offset;
    };
    const auto stored = [&saved](std::size_t at) {
        std::int32_t value = 0;
        std::memcpy(&value, saved.data() + at, sizeof value);
        return value;
    };
    // A stored value moved by `by`.
    const auto moved = [&](std::size_t at, std::int32_t by) { return I32(stored(at) + by); };
    const auto count = [](TOggettiHel kind) { return HeaderBytes + 12 * std::size_t(kind) + 8; };
    // The second word of a long block's head, where the length's high half would be: 1 damages it.
    const auto headOf = [&](TOggettiHel kind, std::size_t placeField) {
        return static_cast<std::size_t>(layout.dataStart + stored(field(kind, 0, placeField))) + 4;
    };
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const std::string Impossible = "An object's data has an impossible size (";
    const std::string Outside = ") lies outside the file: the file is damaged or cut short.";
    const std::string Unclaimed = " belong to no object: the size or place stored for an object's data is damaged";
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> changes;  // where, what
        std::vector<std::string> said;                             // "": the file opens
        std::vector<std::string> warned = {};                      // what the open warns of
    } cases[] = {
        {"page text of -5 bytes",
         {{field(testoHtml, 0, rec::page::MainSize::offset), I32(-5)}},
         {Impossible + "-5 bytes at ", "It belongs to the page #0 \"Home\"."}},
        {"page text of 0 bytes",
         {{field(testoHtml, 0, rec::page::MainSize::offset), I32(0)}},
         {Unclaimed, "(the page #0 \"Home\" stores no data there)."}},
        {"page code of -1 bytes",
         {{field(testoHtml, 0, rec::page::SecondSize::offset), I32(-1)}},
         {Impossible + "-1 bytes at ", "the page #0 \"Home\""}},
        {"page code past the end",
         {{field(testoHtml, 0, rec::page::SecondPos::offset), I32(std::int32_t(saved.size()))}},
         {Outside, "the page #0 \"Home\""}},
        {"page code at a negative place", {{field(testoHtml, 0, rec::page::SecondPos::offset), I32(-8)}}, {Outside}},
        {"picture of -5 bytes", {{field(immagine, 0, rec::image::MainSize::offset), I32(-5)}}, {Impossible + "-5"}},
        {"picture of -1 bytes", {{field(immagine, 0, rec::image::MainSize::offset), I32(-1)}}, {Impossible + "-1"}},
        {"picture of the least size",
         {{field(immagine, 0, rec::image::MainSize::offset), I32(Min)}},
         {Impossible + std::to_string(Min)}},
        {"picture of 0 bytes with its bytes still there",
         {{field(immagine, 0, rec::image::MainSize::offset), I32(0)}},
         {"4096 bytes of its data at ", Unclaimed, "(the picture #0 \"photo\" stores no data there)."}},
        {"form field value of -3 bytes",
         {{field(inputStat, 0, rec::field::MainSize::offset), I32(-3)}},
         {Impossible + "-3", "the form field #0"}},
        {"table cells of -2 bytes",
         {{field(tabellaHtml, 0, rec::table::MainSize::offset), std::string("\xFE\xFF", 2)}},
         {Impossible + "-2", "the table #0"}},
        // Records a lowered count leaves to no kind: the next save would drop them.
        {"the link counted out", {{count(internetLink), I32(0)}}, {"belong to no kind of object"}},
        {"the keyword counted out", {{count(keyword), I32(0)}}, {"Its table of object kinds is damaged: "}},
        {"a paragraph style counted out",
         {{count(stileParagrafo), moved(count(stileParagrafo), -1)}},
         {"Its table of object kinds is damaged: ", " bytes of its records at ", " belong to no kind of object"}},
        {"the forms' records put over the links'",
         {{count(inizioForm) - 8, I32(stored(count(internetLink) - 8))}},
         {"Its table of object kinds is damaged: the ", " records lie over each other."}},
        // Data that begins inside another object's: a save would change both.
        {"page code moved 4 bytes on",
         {{field(testoHtml, 0, rec::page::SecondPos::offset),
           moved(field(testoHtml, 0, rec::page::SecondPos::offset), 4)}},
         {"The data of the page #1 ", ") lies over that of the page #0 \"Home\": the size or place stored for one"}},
        {"table cells moved 1 byte on",
         {{field(tabellaHtml, 0, rec::table::MainPos::offset),
           moved(field(tabellaHtml, 0, rec::table::MainPos::offset), 1)}},
         {"lies over that of the table #0: "}},
        {"form field value moved 1 byte back",
         {{field(inputStat, 0, rec::field::MainPos::offset),
           moved(field(inputStat, 0, rec::field::MainPos::offset), -1)}},
         {"The data of the form field #0 ", ") lies over that of the "}},
        // Even a zero byte left behind is data: the page text's closing zero.
        {"page text 1 byte short",
         {{field(testoHtml, 0, rec::page::MainSize::offset),
           moved(field(testoHtml, 0, rec::page::MainSize::offset), -1)}},
         {"1 byte of its data at ", " belongs to no object", "(it lies behind the data of the page #0 \"Home\")."}},
        // A cut form or link lets through its own block only.
        {"a cut form and a picture 1000 bytes short",
         {{headOf(inizioForm, rec::form::LongValuesPos::offset), I32(1)},
          {field(immagine, 0, rec::image::MainSize::offset), I32(4096 - 1000)}},
         {"1000 bytes of its data at ", "(they lie behind the data of the picture #0 \"photo\")."}},
        {"a cut link and a picture 1000 bytes short",
         {{headOf(internetLink, rec::link::LongAddressPos::offset), I32(1)},
          {field(immagine, 0, rec::image::MainSize::offset), I32(4096 - 1000)}},
         {"1000 bytes of its data at ", "(they lie behind the data of the picture #0 \"photo\")."}},
        // A picture made floating would gain a placement it never had at the
        // next save; the settings of one in a line would be lost to it.
        {"a picture in a line marked floating",
         {{field(immagineNew, 0, rec::pimg::Alignment::offset), "\xFF"}},
         {"A picture is marked as floating, but its data holds no place on the page for it: the file is damaged",
          "It belongs to "}},
        {"a picture without settings marked floating",
         {{field(immagineNew, 0, rec::pimg::Alignment::offset), "\xFE"},
          {field(immagineNew, 0, rec::pimg::SecondSize::offset), I32(0)}},
         {"A picture is marked as floating, but its data holds no place on the page for it"}},
        // Let through.
        {"as saved", {}, {}},
        {"the floating picture's other floating mark",
         {{field(immagineNew, 1, rec::pimg::Alignment::offset), "\xFE"}},
         {}},
        {"the table's cells marked empty as older files do",
         {{field(tabellaHtml, 0, rec::table::EmptyMainMark::offset), I32(0)}},
         {}},
        {"the second page's empty code left unwritten",
         {{field(testoHtml, 1, rec::page::SecondPos::offset), I32(-1)},
          {field(testoHtml, 1, rec::page::SecondSize::offset), I32(-1)}},
         {}},
        {"the picture without bytes at another place", {{field(immagine, 1, rec::image::MainPos::offset), I32(0)}}, {}},
        {"a cut form alone",
         {{headOf(inizioForm, rec::form::LongValuesPos::offset), I32(1)}},
         {},
         {"The whole action of 1 form could not be read", " bytes of its data that no object claims are not kept"}},
        {"a cut link alone",
         {{headOf(internetLink, rec::link::LongAddressPos::offset), I32(1)}},
         {},
         {"The whole address of 1 link could not be read", " bytes of its data that no object claims are not kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = saved;
        for (const auto& [at, what] : c.changes) bytes.replace(at, what.size(), what);
        Spit(path, bytes);
        responder.Reset();
        TOKWset set(&env);
        EXPECT_EQ(set.LoadFromFile(path), c.said.empty());
        if (c.said.empty()) {
            EXPECT_EQ(responder.texts.size(), c.warned.empty() ? 0u : 1u);
            for (const std::string& part : c.warned)
                EXPECT_NE(responder.texts.back().find(part), std::string::npos)
                    << part << " in " << responder.texts.back();
            continue;
        }
        ASSERT_EQ(responder.texts.size(), 1u);
        EXPECT_TRUE(responder.texts[0].starts_with("Error reading file: " + path + "\r")) << responder.texts[0];
        for (const std::string& part : c.said)
            EXPECT_NE(responder.texts[0].find(part), std::string::npos) << part << " in " << responder.texts[0];
    }
}

// Older files mark a table whose cell data is to be taken as empty: the
// table shows no cells, and a save writes the bytes back as they were, mark
// included, until the table is given cells of its own.
TEST_F(FileTest, CellsAnOlderFileMarksEmptyStayInTheFileUntilTheTableHasCellsOfItsOwn) {
    const std::string path = In("marked.okw");
    const std::string cells = "CELLDATA";
    {
        TOKWset made(&env);
        Add(made, testoHtml, true)->SetMainBlock(Block("<P>page" + std::string(1, '\0')));
        Add(made, tabellaHtml, true)->SetMainBlock(Block(cells));
        ASSERT_TRUE(made.SaveToFile(path));
    }
    TFileLayout layout;
    {
        TOKWset reader(&env);
        ASSERT_TRUE(reader.ReadHeader(*TDocumentFile::Open(path), layout));
    }
    const auto at = [&](std::size_t offset) {
        return static_cast<std::size_t>(layout.recordStart + layout.table[tabellaHtml].offset) + offset;
    };
    std::string bytes = Slurp(path);
    bytes.replace(at(rec::table::EmptyMainMark::offset), 4, I32(0));
    Spit(path, bytes);
    // What the table's record says of its cells in a file: the mark, and the bytes.
    const auto storedCells = [&](const std::string& file) {
        TOKWset reader(&env);
        TFileLayout l;
        EXPECT_TRUE(reader.ReadHeader(*TDocumentFile::Open(file), l));
        const std::string b = Slurp(file);
        const auto field = [&](std::size_t offset, std::size_t width) {
            std::int32_t v = 0;
            std::memcpy(&v, b.data() + l.recordStart + l.table[tabellaHtml].offset + offset, width);
            return width == 2 ? std::int32_t(std::int16_t(v)) : v;
        };
        const std::int32_t size = field(rec::table::MainSize::offset, 2);
        const std::int32_t pos = field(rec::table::MainPos::offset, 4);
        return std::make_pair(field(rec::table::EmptyMainMark::offset, 4),
                              size > 0 ? b.substr(std::size_t(l.dataStart + pos), std::size_t(size)) : "");
    };

    const std::string again = In("again.okw");
    {
        TOKWset set(&env);
        set.LockOnLoad = false;
        ASSERT_TRUE(set.LoadFromFile(path));
        EXPECT_TRUE(responder.texts.empty());
        TOKWoggetto* table = set.GetObjectAt(tabellaHtml, 0);
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->HasMainBlock());
        ASSERT_TRUE(set.SaveToFile(again, 2, TSaveMode::Copy));
        EXPECT_EQ(storedCells(again), std::make_pair(std::int32_t(0), cells));

        // Cells of its own replace them, shown from then on.
        table->SetMainBlock(Block("NEW"));
        ASSERT_TRUE(set.SaveToFile(again, 2, TSaveMode::Copy));
        EXPECT_EQ(storedCells(again), std::make_pair(std::int32_t(-1), std::string("NEW")));
    }
}

// The memory a file's objects and blocks take is weighed against what the
// system can give the program before any is made or read; a file that
// would not fit is refused, saying how much it needs and how much there is.
TEST_F(FileTest, AFileWhoseObjectsWouldNotFitInMemoryIsRefusedSayingWhy) {
    const std::string path = In("many.okw");
    {
        TOKWset made(&env);
        for (int i = 0; i < 4000; ++i) Add(made, keyword, true)->SetName("word " + std::to_string(i));
        Add(made, testoHtml, true)->SetMainBlock(Block(std::string(3 << 20, 't')));
        ASSERT_TRUE(made.SaveToFile(path));
    }
    struct Case {
        std::int64_t available;
        bool opens;
    };
    // Objects alone too many; the page's text too; room for both.
    for (const Case c : {Case{1 << 20, false}, Case{3 << 20, false}, Case{std::int64_t(1) << 30, true}}) {
        SCOPED_TRACE(c.available);
        SetAvailableMemorySeam([&c] { return c.available; });
        responder.Reset();
        TOKWset set(&env);
        EXPECT_EQ(set.LoadFromFile(path), c.opens);
        SetAvailableMemorySeam(nullptr);
        if (c.opens) {
            EXPECT_EQ(set.Count(keyword), 4000);
            EXPECT_TRUE(responder.texts.empty());
            continue;
        }
        ASSERT_EQ(responder.texts.size(), 1u);
        const std::string& text = responder.texts[0];
        EXPECT_TRUE(text.starts_with("Error reading file: " + path + "\rOpening it would take about ")) << text;
        EXPECT_TRUE(text.ends_with(" MB of memory; the system can give the program " +
                                   std::to_string(c.available >> 20) + " MB now."))
            << text;
    }
}

// Kinds whose record areas share bytes would make each record into an
// object once per kind that claims it: such a file is refused before any
// object is made, as blocks claiming the same bytes are.
TEST_F(FileTest, RecordAreasOfKindsThatOverlapAreRefused) {
    const std::string path = In("shared.okw");
    {
        TOKWset made(&env);
        for (int i = 0; i < 2000; ++i) Add(made, keyword, true)->SetName("word " + std::to_string(i));
        ASSERT_TRUE(made.SaveToFile(path));
    }
    std::string bytes = Slurp(path);
    TFileLayout layout;
    {
        TOKWset reader(&env);
        const auto file = TDocumentFile::Open(path);
        ASSERT_TRUE(reader.ReadHeader(*file, layout));
    }
    // Every small-record kind's area made to start where the keywords' does
    // and to fill the whole record area.
    for (int k = 0; k < layout.kinds; ++k) {
        const TOggettiHel kind = AsKind(k);
        TKindEntry entry{0, 0, 0};
        for (TOggettiHel small : {keyword, programma, fontFace, formato, stileParagrafo})
            if (kind == small) {
                entry.size = ObjectRecordSize(kind);
                entry.count = static_cast<std::int32_t>(layout.recordLength / entry.size);
            }
        if (entry.count == 0) entry = layout.table[static_cast<std::size_t>(k)], entry.count = 0;
        bytes.replace(HeaderBytes + 12 * static_cast<std::size_t>(k), 12, reinterpret_cast<const char*>(&entry), 12);
    }
    Spit(path, bytes);

    TOKWset set(&env);
    ASSERT_TRUE(set.LoadFromFile(Data + "/site_v2.okw"));
    const std::int32_t pages = set.Count(testoHtml), keywords = set.Count(keyword);
    responder.Reset();
    EXPECT_FALSE(set.LoadFromFile(path));
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_TRUE(
        responder.texts[0].starts_with("Error reading file: " + path + "\rIts table of object kinds is damaged"))
        << responder.texts[0];
    // The document open before stays.
    EXPECT_EQ(set.Count(testoHtml), pages);
    EXPECT_EQ(set.Count(keyword), keywords);
}

TEST_F(FileTest, AReadOnlyTargetIsNotReplacedWhenTheUserGivesUp) {
    const std::string path = In("locked.okw");
    Spit(path, "previous");
    ::chmod(path.c_str(), 0444);
    TOKWset set(&env);
    responder.script = {idNo};
    EXPECT_FALSE(set.SaveToFile(path));
    EXPECT_EQ(set.ErrorList, std::vector<std::string>{"Error writing file " + path + ": " + std::strerror(EACCES)});
    ASSERT_EQ(responder.texts.size(), 1u);
    EXPECT_TRUE(responder.texts[0].starts_with("Share error, readonly or out of disk space.\r"));
    EXPECT_EQ(Slurp(path), "previous");
    EXPECT_EQ(Listing(), std::set<std::string>{"locked.okw"});
}

// ---- reading ----

// Image and archived file bytes stay in the file: the open only looks at
// them once, for their fingerprint, and keeps none of them in memory.
TEST_F(FileTest, OpeningLeavesImageAndArchivedFileBytesInTheFile) {
    // Absolute places of the file link's and the image's data in the fixture.
    const std::pair<std::int64_t, std::int64_t> lazy[] = {{4165, 680}, {4845, 4096}};
    std::vector<std::pair<std::int64_t, std::int64_t>> reads;
    SetDocumentReadHook([&](const std::string&, std::int64_t offset, std::int64_t count) {
        reads.emplace_back(offset, count);
        return true;
    });
    const auto touches = [&](std::pair<std::int64_t, std::int64_t> block) {
        for (const auto& [offset, count] : reads)
            if (offset < block.first + block.second && block.first < offset + count) return true;
        return false;
    };

    TOKWset set(&env);
    ASSERT_TRUE(set.LoadFromFile(Data + "/site_v2.okw"));
    ASSERT_FALSE(reads.empty());
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    EXPECT_TRUE(image->MainInDocumentFile());
    EXPECT_TRUE(set.GetObjectAt(genLink, 0)->MainInDocumentFile());
    EXPECT_EQ(image->GetDataSize(), 4096);

    // On demand the image's bytes come from their place.
    reads.clear();
    ASSERT_TRUE(image->LoadMainBlock());
    EXPECT_TRUE(touches(lazy[1]));
    EXPECT_TRUE(image->MainBlock()->Bytes().starts_with("GIF89a"));
    EXPECT_EQ(image->MainBlock()->Size(), 4096);
}

TEST_F(FileTest, PageTextsAreReadManyAtATimeNotOneReadEach) {
    // Reads while opening, for documents of few and of many small pages and
    // of pages larger than one read; every page's text must come back whole.
    struct Case {
        int pages;
        std::size_t bytes;
    };
    const Case cases[] = {{3, 1000}, {60, 1000}, {2, 3u << 20}};
    std::vector<int> reads;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages of " + std::to_string(c.bytes));
        const auto textOf = [&](int page) {
            std::string text = "<P>page " + std::to_string(page) + " ";
            text.resize(c.bytes, static_cast<char>('a' + page % 26));
            return text;
        };
        const std::string path = In("pages" + std::to_string(c.pages) + ".okw");
        {
            TOKWset set(&env);
            for (int i = 0; i < c.pages; ++i) Add(set, testoHtml, true)->SetMainBlock(Block(textOf(i)));
            ASSERT_TRUE(set.SaveToFile(path, 2, TSaveMode::Copy));
        }
        int count = 0;
        SetDocumentReadHook([&](const std::string&, std::int64_t, std::int64_t) { return ++count > 0; });
        TOKWset set(&env);
        ASSERT_TRUE(set.LoadFromFile(path));
        SetDocumentReadHook(nullptr);
        reads.push_back(count);
        ASSERT_EQ(set.Count(testoHtml), c.pages);
        for (int i = 0; i < c.pages; ++i) {
            const TMemoryStream* text = set.GetObjectAt(testoHtml, i)->MainBlock();
            ASSERT_NE(text, nullptr) << i;
            EXPECT_TRUE(text->Bytes() == textOf(i)) << i;
        }
    }
    // Twenty times the pages, the same reads.
    EXPECT_EQ(reads[1], reads[0]);
}

TEST_F(FileTest, CopiesAndComparisonsFindDataStillInTheFile) {
    TOKWset set(&env);
    ASSERT_TRUE(set.LoadFromFile(Data + "/site_v2.okw"));
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    ASSERT_TRUE(image->MainInDocumentFile());
    TOKWoggetto copy;
    copy.Assign(*set.GetObjectAt(genLink, 0));
    const std::string readme = Slurp(Data + "/site_v2.okw").substr(4165, 680);

    // Another image with the same bytes in memory is the same content.
    const std::string gif = Slurp(Data + "/site_v2.okw").substr(4845, 4096);
    TOKWoggetto probe;
    probe.SetKind(immagine);
    probe.SetHypertext(&set);
    probe.Release();
    probe.InitNew();
    probe.SetMainBlock(Block(gif));
    probe.Rec().Set<rec::image::MainSize>(4096);
    EXPECT_EQ(set.FindSameObject(probe), image);

    // Saved elsewhere behind a longer page and read back, the document moves
    // to the new file; the copy still reads the file its data lies in.
    set.GetObjectAt(testoHtml, 0)->SetMainBlock(Block(std::string(1000, 'p')));
    ASSERT_TRUE(set.SaveToFile(In("moved.okw")));
    ASSERT_TRUE(copy.LoadMainBlock());
    EXPECT_EQ(copy.MainBlock()->Bytes(), readme);
}

TEST_F(FileTest, TheSkipFlagLeavesFileDataUnread) {
    const auto file = TDocumentFile::Open(Data + "/site_v2.okw");
    ASSERT_NE(file, nullptr);
    TOKWset reader(&env);
    TFileLayout layout;
    ASSERT_TRUE(reader.ReadHeader(*file, layout));
    file->SetDataStart(layout.dataStart);
    TOKWoggetto link;
    link.SetKind(genLink);
    link.SetHypertext(&reader);
    ASSERT_TRUE(
        link.ReadFromFile(file, layout.recordStart + layout.table[genLink].offset, true, 93, layout.recordStart));
    EXPECT_EQ(link.GetFileName(), "readme.txt");
    EXPECT_EQ(link.Rec().Get<rec::file::MainSize>(), 680);
    EXPECT_FALSE(link.HasMainBlock());
}

TEST_F(FileTest, OlderShorterRecordsAreUpgradedOnReading) {
    struct Case {
        TOggettiHel kind;
        int storedSize;
        std::function<void(TObjectRecord&)> stored;
        std::function<void(const TObjectRecord&)> check;
    };
    const Case cases[] = {
        {internetLink, 133, [](TObjectRecord& r) { r.SetByte(4, 4), r.SetStr<rec::link::Address>("mailto:a@b"); },
         [](const TObjectRecord& r) { EXPECT_EQ(r.Get<rec::link::Status>(), 8); }},
        {internetLink, 133, [](TObjectRecord& r) { r.SetByte(4, 5), r.SetStr<rec::link::Address>("http://x"); },
         [](const TObjectRecord& r) { EXPECT_EQ(r.Get<rec::link::Status>(), 5); }},
        {tabellaHtml, 147,
         [](TObjectRecord& r) {
             r.SetByte(rec::table::ColumnWidthsOffset, 10);
             r.SetByte(rec::table::ColumnWidthsOffset + 1, 200);
         },
         [](const TObjectRecord& r) {
             EXPECT_EQ(r.At<std::int16_t>(rec::table::ColumnWidthsOffset), 10);
             EXPECT_EQ(r.At<std::int16_t>(rec::table::ColumnWidthsOffset + 2), 200);
             EXPECT_EQ(r.Get<rec::table::WidthPixels>(), 300);
             EXPECT_EQ(r.Get<rec::table::CellDataVersion>(), 1);
             EXPECT_EQ(r.Byte(rec::table::WidthModesOffset), 0);
             EXPECT_EQ(r.Get<rec::table::WidthInPercent>(), 1);
         }},
        {bottoneCGI, 186, [](TObjectRecord& r) { r.SetByte(4, 1); },
         [](const TObjectRecord& r) { EXPECT_EQ(r.Get<rec::button::NaturalWidth>(), -1); }},
        {multiMedia, 46, [](TObjectRecord& r) { r.SetByte(4, 1), r.Set<rec::media::Media>(5); },
         [](const TObjectRecord& r) { EXPECT_EQ(r.Get<rec::media::Media>(), 0x03000005); }},
        {multiMedia, 46, [](TObjectRecord& r) { r.SetByte(4, 6), r.Set<rec::media::Media>(5); },
         [](const TObjectRecord& r) { EXPECT_EQ(r.Get<rec::media::Media>(), 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TObjectRecord stored;
        stored.Fill(0xFF);
        c.stored(stored);
        TOKWoggetto object;
        object.SetKind(c.kind);
        TReadContext context;
        EXPECT_TRUE(object.ReadFromRecord(stored.data(), c.storedSize, context));
        EXPECT_FALSE(object.Registered());
        c.check(object.Rec());
    }
}

// ---- writing ----

TEST_F(FileTest, AFailedWriteAnywhereLeavesThePreviousFilesAsTheyWere) {
    const std::string site = In("site.okw"), backup = In("site.bak");
    TOKWset set(&env);
    Add(set, testoHtml, true);
    Add(set, immagine, true)->SetMainBlock(Block(std::string(3000, 'i')));
    ASSERT_TRUE(set.SaveToFile(site));
    ASSERT_TRUE(set.SaveToFile(site));
    const std::string before = Slurp(site), beforeBackup = Slurp(backup);
    Add(set, keyword, true)->SetName("changed");

    int writes = 0;
    SetDocumentWriteSeam([&](int fd, const void* buffer, std::size_t count, std::int64_t offset) {
        ++writes;
        return static_cast<long>(::pwrite(fd, buffer, count, offset));
    });
    ASSERT_TRUE(set.SaveToFile(In("count.okw"), 2, TSaveMode::Copy));
    fs::remove(In("count.okw"));
    ASSERT_GE(writes, 3);

    for (int failing = 1; failing <= writes; ++failing) {
        SCOPED_TRACE(failing);
        int call = 0;
        SetDocumentWriteSeam([&](int fd, const void* buffer, std::size_t count, std::int64_t offset) -> long {
            if (++call == failing) {
                errno = ENOSPC;
                return -1;
            }
            return static_cast<long>(::pwrite(fd, buffer, count, offset));
        });
        EXPECT_FALSE(set.SaveToFile(site));
        EXPECT_EQ(set.ErrorList, std::vector<std::string>{"Error writing file " + site + ": " + std::strerror(ENOSPC)});
        EXPECT_TRUE(Slurp(site) == before);
        EXPECT_TRUE(Slurp(backup) == beforeBackup);
        EXPECT_EQ(Listing(), (std::set<std::string>{"site.okw", "site.bak"}));
        TOKWset check(&env);
        responder.script = {idYes};  // `set` holds the file: the check reads a copy
        EXPECT_TRUE(check.LoadFromFile(site));
    }
    SetDocumentWriteSeam(nullptr);
    ASSERT_TRUE(set.SaveToFile(site));
    EXPECT_TRUE(Slurp(backup) == before);
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->LoadMainBlock());
    EXPECT_EQ(image->MainBlock()->Bytes(), std::string(3000, 'i'));
}

TEST_F(FileTest, ASaveWhoseReloadFailsKeepsTheDocumentInMemoryAndThePreviousFile) {
    // The new file is read back before it takes the target's name: a file
    // that does not read back replaces nothing, and the document keeps the
    // file it holds, so its next save needs no question.
    for (const bool ownFile : {false, true}) {
        SCOPED_TRACE(ownFile ? "onto its own file" : "onto another file");
        const std::string first = In("first.okw"), target = ownFile ? first : In("other.okw");
        TOKWset set(&env);
        Add(set, keyword, true)->SetName("mine");
        ASSERT_TRUE(set.SaveToFile(first));
        ASSERT_TRUE(set.SaveToFile(first));  // and a backup
        TOKWoggetto* kw = set.GetObjectAt(keyword, 0);
        kw->SetName("changed");
        set.Modified = true;
        const std::string previous = Slurp(first), backup = Slurp(In("first.bak"));
        const std::set<std::string> listing = Listing();
        // Only the reads of the new file fail: they come once it is being flushed.
        bool flushing = false;
        SetDocumentStepSeam([&](const std::string& step, const std::string&) {
            flushing = flushing || step == "fsync";
            return 0;
        });
        SetDocumentReadHook(
            [&](const std::string& path, std::int64_t, std::int64_t) { return !(flushing && path == target); });
        responder.Reset();

        EXPECT_FALSE(set.SaveToFile(target));
        SetDocumentReadHook(nullptr);
        SetDocumentStepSeam(nullptr);
        // With the system's reason for the read that failed.
        const std::string said = "Error reading file: " + target + "\rIt could not be read: " + ReasonText(EIO) + ".";
        EXPECT_EQ(set.ErrorList, std::vector<std::string>{said});
        EXPECT_EQ(responder.texts, std::vector<std::string>{said});
        EXPECT_EQ(set.OKWFileName, first);
        EXPECT_EQ(set.GetObjectAt(keyword, 0), kw);
        EXPECT_EQ(kw->GetName(), "changed");
        EXPECT_TRUE(set.Modified);
        EXPECT_EQ(Listing(), listing);
        EXPECT_TRUE(Slurp(first) == previous);
        EXPECT_TRUE(Slurp(In("first.bak")) == backup);

        responder.Reset();
        ASSERT_TRUE(set.SaveToFile(first));
        EXPECT_TRUE(responder.texts.empty());
        EXPECT_TRUE(Slurp(In("first.bak")) == previous);
        EXPECT_EQ(set.GetObjectAt(keyword, 0)->GetName(), "changed");
        set.NewDocument();
        fs::remove(first);
        fs::remove(In("first.bak"));
    }
}

TEST_F(FileTest, VeryLargeObjectsAreWrittenOrTheSaveIsCancelledNeverDeleted) {
    struct Case {
        std::int64_t bytes;
        std::deque<int> answers;
        bool asked, saved;
    };
    const Case cases[] = {
        {VeryLargeObjectBytes, {}, false, true},
        {VeryLargeObjectBytes + 1, {idNo}, true, false},
        {VeryLargeObjectBytes + 1, {idYes}, true, true},
    };
    const std::string picture = In("picture.gif"), target = In("large.okw");
    WriteAllVeryLargeObjects = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Spit(target, "previous");
        Spit(picture, "GIF89a");
        ASSERT_EQ(::truncate(picture.c_str(), c.bytes), 0);  // the rest reads as zeros
        TOKWset set(&env);
        TOKWoggetto* image = Add(set, immagine, true);
        image->SetName("Big");
        image->ExternalFileName = picture;
        responder.Reset();
        responder.script = c.answers;

        EXPECT_EQ(set.SaveToFile(target, 2, TSaveMode::Copy), c.saved);
        EXPECT_EQ(!responder.texts.empty(), c.asked);
        if (c.asked) {
            EXPECT_TRUE(responder.texts[0].find("Choose \"No\" to cancel the save.\r(object #,size,name):(0 , " +
                                                std::to_string(c.bytes) + " , Big)") != std::string::npos);
        }
        EXPECT_EQ(Slurp(target) == "previous", !c.saved);
        EXPECT_EQ(image->Status(), 0);  // never cleared
        EXPECT_EQ(set.ErrorList.empty(), c.saved);
    }

    // Data copied out of the open file may start after a few bytes of padding
    // that keep it in step with the disk's pages; they are not the object's.
    Spit(picture, "GIF89a");
    ASSERT_EQ(::truncate(picture.c_str(), VeryLargeObjectBytes), 0);
    TOKWset set(&env);
    TOKWoggetto* image = Add(set, immagine, true);
    image->SetName("Big");
    image->ExternalFileName = picture;
    ASSERT_TRUE(set.SaveToFile(target));
    ASSERT_TRUE(set.GetObjectAt(immagine, 0)->MainInDocumentFile());
    Add(set, keyword, true)->SetName("moves the data");
    responder.Reset();
    EXPECT_TRUE(set.SaveToFile(target));
    EXPECT_TRUE(responder.texts.empty());
}

TEST_F(FileTest, ATableTooLargeForItsSizeFieldIsRefused) {
    TOKWset set(&env);
    TOKWoggetto* table = Add(set, tabellaHtml, true);
    table->SetMainBlock(Block(std::string(32768, '\0')));
    EXPECT_FALSE(set.SaveToFile(In("table.okw")));
    ASSERT_EQ(set.ErrorList.size(), 1u);
    EXPECT_TRUE(set.ErrorList[0].starts_with("A table holds more cell data than a document file can store"));
    EXPECT_TRUE(Listing().empty());

    table->SetMainBlock(Block(std::string(32767, '\0')));
    EXPECT_TRUE(set.SaveToFile(In("table.okw")));
    EXPECT_EQ(set.GetObjectAt(tabellaHtml, 0)->MainBlock()->Size(), 32767);
}

TEST_F(FileTest, LinkAddressesLongerThanTheRecordComeBackWhole) {
    const std::string start = "http://example.com/" + std::string(108, 'a');  // what the record holds
    ASSERT_EQ(start.size(), rec::link::Address::max);
    const std::string addresses[] = {
        "http://example.com/short",
        start,  // fills the record exactly: no block
        start + "/one?x=" + std::string(200, 'b'),
        start + "/two",  // the same start as the one before, another address
    };
    TOKWset set(&env);
    for (const std::string& address : addresses) {
        std::unique_ptr<TOKWoggetto> link = set.NewLinkObject(address);
        link->Register(-1);
        link.release();
    }
    // Two addresses sharing their first 127 characters stay two links.
    std::unique_ptr<TOKWoggetto> probe = set.NewLinkObject(addresses[3]);
    EXPECT_EQ(set.FindSameObject(*probe), set.GetObjectAt(internetLink, 3));

    // The object stream (undo, clipboard) carries it too.
    TMemoryStream stream;
    set.GetObjectAt(internetLink, 2)->SaveToStream(stream);
    stream.SetPosition(0);
    TOKWoggetto copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.LinkAddress(), addresses[2]);
    // A copy of a shorter link over it keeps nothing of the long one.
    copy.Assign(*set.GetObjectAt(internetLink, 1));
    EXPECT_EQ(copy.LinkAddress(), start);

    // Saving reads the document back from the file it wrote.
    ASSERT_TRUE(set.SaveToFile(In("links.okw"))) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
    ASSERT_EQ(set.Count(internetLink), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.GetObjectAt(internetLink, i)->LinkAddress(), addresses[i]);
        EXPECT_EQ(set.GetObjectAt(internetLink, i)->GetName(), addresses[i]);
    }
    // Saved again, the file is the same (the blocks are written again).
    ASSERT_TRUE(set.SaveToFile(In("again.okw")));
    std::string a = Slurp(In("links.okw")), b = Slurp(In("again.okw"));
    ASSERT_EQ(a.size(), b.size());
    a.replace(hdr::SaveCounter, 4, 4, '\0');
    b.replace(hdr::SaveCounter, 4, 4, '\0');
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(responder.texts.empty());
}

TEST_F(FileTest, AnUnusedPlaceFieldOfAnOlderLinkRecordReadsAsNoLongAddress) {
    // Older files leave the link record's first four bytes as they were:
    // a full-length address there is read as the record holds it, and the
    // open says so, as the address may have been longer.
    const std::string start(rec::link::Address::max, 'x');
    TOKWset set(&env);
    std::unique_ptr<TOKWoggetto> link = set.NewLinkObject(start);
    link->Register(-1);
    link.release();
    ASSERT_TRUE(set.SaveToFile(In("old.okw")));
    std::string bytes = Slurp(In("old.okw"));
    const std::size_t record = bytes.find(std::string(1, char(rec::link::Address::max)) + start) - 5;
    for (const std::int32_t stale : {0, 8, 0x7FFFFFF0}) {
        SCOPED_TRACE(stale);
        bytes.replace(record, 4, I32(stale));
        Spit(In("stale.okw"), bytes);
        responder.Reset();
        TOKWset read(&env);
        ASSERT_TRUE(read.LoadFromFile(In("stale.okw")));
        EXPECT_EQ(read.GetObjectAt(internetLink, 0)->LinkAddress(), start);
        ASSERT_EQ(responder.texts.size(), 1u);
        EXPECT_TRUE(responder.texts[0].ends_with("\r" + start)) << responder.texts[0];
    }
}

// A long-address block that does not check out is no long address: the
// document opens, the link keeps its record's text, one message names the
// links cut, and a save writes them as the record holds them.
TEST_F(FileTest, ADamagedLongAddressBlockLeavesTheLinkItsRecordsText) {
    const std::string startA = "http://a.example/" + std::string(110, 'a');
    const std::string startB = "http://b.example/" + std::string(110, 'b');
    ASSERT_EQ(startA.size(), rec::link::Address::max);
    const std::string wholeA = startA + "/rest-of-a", wholeB = startB + "/rest-of-b";
    const std::string blockA = I32(std::int32_t(wholeA.size())) + I32(0) + wholeA;
    TOKWset set(&env);
    for (const std::string* address : {&wholeA, &wholeB}) {
        std::unique_ptr<TOKWoggetto> link = set.NewLinkObject(*address);
        link->Register(-1);
        link.release();
    }
    // Another object's data that holds, a few bytes in, what would pass for
    // link A's block.
    Add(set, shortObj, true)->SetMainBlock(Block("note" + blockA));
    ASSERT_TRUE(set.SaveToFile(In("links.okw")));
    const std::string good = Slurp(In("links.okw"));
    const auto recordOf = [&good](const std::string& start) {
        return good.find(std::string(1, char(rec::link::Address::max)) + start) - 5;
    };
    const std::size_t recordA = recordOf(startA), recordB = recordOf(startB);
    std::int32_t placeA = 0;
    std::memcpy(&placeA, good.data() + recordA, 4);
    const std::size_t headA = good.find(blockA);  // link A's own block comes first
    const std::int64_t dataStart = std::int64_t(headA) - placeA;
    const std::int32_t inside = std::int32_t(std::int64_t(good.rfind("note" + blockA)) + 4 - dataStart);

    const struct {
        const char* name;
        std::int32_t placeA, placeB;  // -2: as saved
        std::int32_t lengthA;         // -2: as saved
        bool bCut;
    } cases[] = {
        {"place outside the file", std::int32_t(good.size() - dataStart + 100), -2, -2, false},
        {"place inside another block", inside, -2, -2, false},
        {"negative place", -8, -2, -2, false},
        {"place shared by two links", -2, placeA, -2, true},
        {"length past the end of the file", -2, -2, std::int32_t(good.size()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        if (c.placeA != -2) bytes.replace(recordA, 4, I32(c.placeA));
        if (c.placeB != -2) bytes.replace(recordB, 4, I32(c.placeB));
        if (c.lengthA != -2) bytes.replace(headA, 4, I32(c.lengthA));
        Spit(In("damaged.okw"), bytes);
        responder.Reset();
        TOKWset read(&env);
        ASSERT_TRUE(read.LoadFromFile(In("damaged.okw")));
        EXPECT_EQ(read.GetObjectAt(internetLink, 0)->LinkAddress(), startA);
        EXPECT_EQ(read.GetObjectAt(internetLink, 1)->LinkAddress(), c.bCut ? startB : wholeB);
        // One message after the open, naming each link cut.
        ASSERT_EQ(responder.texts.size(), 1u);
        EXPECT_EQ(responder.kinds[0], MessageKind::Warning);
        EXPECT_NE(responder.texts[0].find("\r" + startA), std::string::npos) << responder.texts[0];
        EXPECT_EQ(responder.texts[0].find(startB) != std::string::npos, c.bCut) << responder.texts[0];
        // The block the cut link no longer names is no object's: the message
        // says it is not kept either.
        EXPECT_NE(responder.texts[0].find(" bytes of its data that no object claims are not kept either."),
                  std::string::npos)
            << responder.texts[0];
        // Saved (and read back from the new file), the links are what the
        // open showed, and nothing more is said.
        ASSERT_TRUE(read.SaveToFile(In("saved.okw")));
        EXPECT_EQ(read.GetObjectAt(internetLink, 0)->LinkAddress(), startA);
        EXPECT_EQ(read.GetObjectAt(internetLink, 1)->LinkAddress(), c.bCut ? startB : wholeB);
        EXPECT_EQ(responder.texts.size(), 1u);
    }
}

TEST_F(FileTest, FormValuesLongerThanTheRecordComeBackWhole) {
    const std::string action = "https://example.org/order?" + std::string(300, 'a');
    const std::string encoding = "multipart/form-data; boundary=" + std::string(90, 'b');
    const std::pair<std::string, std::string> values[] = {
        {action, encoding}, {action, "text/plain"}, {"/short", encoding}, {"/short", ""}};
    TOKWset set(&env);
    for (const auto& [a, e] : values) {
        std::unique_ptr<TOKWoggetto> form = set.NewObjectOfKind(inizioForm);
        form->SetFormValues(a, e);
        form->Register(-1);
        form.release();
    }
    // The object stream (undo, clipboard) carries them too.
    TMemoryStream stream;
    set.GetObjectAt(inizioForm, 0)->SaveToStream(stream);
    stream.SetPosition(0);
    TOKWoggetto copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.FormAction(), action);
    EXPECT_EQ(copy.FormEncoding(), encoding);
    // Shorter values set over long ones leave nothing of them.
    copy.SetFormValues("/other", "");
    EXPECT_EQ(copy.FormAction(), "/other");
    EXPECT_EQ(copy.MainBlock(), nullptr);

    ASSERT_TRUE(set.SaveToFile(In("forms.okw"))) << (set.ErrorList.empty() ? "" : set.ErrorList[0]);
    for (std::int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.GetObjectAt(inizioForm, i)->FormAction(), values[i].first);
        EXPECT_EQ(set.GetObjectAt(inizioForm, i)->FormEncoding(), values[i].second);
    }
    // A form whose action fills its field but has no more, and whose place
    // field is stale, as older files leave it, reads as its record holds it;
    // the open says so where the place names something, as the action may
    // have been longer.
    TOKWset older(&env);
    const std::string filling = "/" + std::string(rec::form::Action::max - 1, 'f');
    std::unique_ptr<TOKWoggetto> form = older.NewObjectOfKind(inizioForm);
    form->SetFormValues(filling, "");
    form->Register(-1);
    form.release();
    ASSERT_TRUE(older.SaveToFile(In("older.okw")));
    std::string bytes = Slurp(In("older.okw"));
    const std::size_t record =
        bytes.find(std::string(1, char(rec::form::Action::max)) + filling) - rec::form::Action::offset;
    for (const std::int32_t stale : {-1, 0, 8, 0x7FFFFFF0}) {
        SCOPED_TRACE(stale);
        bytes.replace(record, 4, I32(stale));
        Spit(In("stale.okw"), bytes);
        responder.Reset();
        TOKWset read(&env);
        ASSERT_TRUE(read.LoadFromFile(In("stale.okw")));
        EXPECT_EQ(read.GetObjectAt(inizioForm, 0)->FormAction(), filling);
        if (stale == -1) {
            EXPECT_TRUE(responder.texts.empty());
            continue;
        }
        ASSERT_EQ(responder.texts.size(), 1u);
        EXPECT_EQ(responder.kinds[0], MessageKind::Warning);
        EXPECT_TRUE(responder.texts[0].ends_with("\r" + filling)) << responder.texts[0];
    }
}

// ---- the object stream and the floating placement ----

TEST_F(FileTest, TheObjectStreamCarriesRecordNameAndBlocks) {
    TOKWset set(&env);
    ASSERT_TRUE(set.LoadFromFile(Data + "/site_v2.okw"));
    TOKWoggetto* image = set.GetObjectAt(immagine, 0);
    ASSERT_TRUE(image->MainInDocumentFile());
    image->ExternalFileName = "logo.gif";

    // Data still in the document file travels as main data.
    TMemoryStream stream;
    image->SaveToStream(stream);
    stream.SetPosition(0);
    TOKWoggetto copy;
    ASSERT_TRUE(copy.LoadFromStream(stream));
    EXPECT_EQ(copy.Kind(), immagine);
    EXPECT_EQ(copy.Index(), 0);
    EXPECT_EQ(copy.Rec(), image->Rec());
    EXPECT_EQ(copy.ExternalFileName, "logo.gif");
    ASSERT_NE(copy.MainBlock(), nullptr);
    EXPECT_EQ(copy.MainBlock()->Size(), 4096);

    // So does an outside file of an object without main data.
    Spit(In("outside.gif"), "outside bytes");
    TOKWoggetto outside;
    outside.SetKind(immagine);
    outside.ExternalFileName = In("outside.gif");
    TMemoryStream second;
    outside.SaveToStream(second);
    second.SetPosition(0);
    ASSERT_TRUE(copy.LoadFromStream(second));
    ASSERT_NE(copy.MainBlock(), nullptr);
    EXPECT_EQ(copy.MainBlock()->Bytes(), "outside bytes");

    // A main size of 0 keeps the data the object has.
    TOKWoggetto empty;
    empty.SetKind(immagine);
    TMemoryStream third;
    empty.SaveToStream(third);
    third.SetPosition(0);
    ASSERT_TRUE(copy.LoadFromStream(third));
    ASSERT_NE(copy.MainBlock(), nullptr);
    EXPECT_EQ(copy.MainBlock()->Bytes(), "outside bytes");

    // A stream cut short inside the blocks leaves no blocks.
    TMemoryStream cut(second.Bytes().substr(0, second.Bytes().size() - 3));
    EXPECT_FALSE(copy.LoadFromStream(cut));
    EXPECT_FALSE(copy.HasMainBlock());

    // A registered object only takes its own kind.
    TOKWoggetto* keywordObject = set.GetObjectAt(keyword, 0);
    second.SetPosition(0);
    responder.Reset();
    EXPECT_FALSE(keywordObject->LoadFromStream(second));
    EXPECT_EQ(keywordObject->Kind(), keyword);
    EXPECT_EQ(keywordObject->GetName(), "alpha");
    EXPECT_EQ(responder.texts.size(), 1u);
}

TEST(FloatingPlacement, TravelsInFrontOfWhatFollowsTheOwnLeadingBlock) {
    TObjectRecord record;
    record.Fill(0);
    std::memcpy(record.data() + rec::pimg::FloatOffset, Placement.data(), rec::pimg::FloatBytes);
    const std::string head = I32(20) + Placement;
    struct Case {
        const char* what;
        bool hasBlock;
        std::string block, packed;
    };
    const Case table[] = {
        {"no block", false, "", head},
        {"empty leading block", true, I32(0) + "code", head + "code"},
        {"own leading block", true, I32(3) + "abc" + "code", head + "code"},
        {"leading block past the end", true, I32(99) + "ab", head},
        {"shorter than a length", true, "ab", head},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        TMemoryStream block(c.block);
        EXPECT_EQ(PackFloatingPlacement(record, c.hasBlock ? &block : nullptr), c.packed);
    }

    TObjectRecord read;
    read.Fill(0xFF);
    TMemoryStream travelled(head + "code");
    ASSERT_TRUE(UnpackFloatingPlacement(read, travelled));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data() + rec::pimg::FloatOffset), 20), Placement);
    EXPECT_EQ(travelled.Bytes(), I32(0) + "code");
    TMemoryStream plain(I32(0) + "code");
    EXPECT_FALSE(UnpackFloatingPlacement(read, plain));
}

}  // namespace
}  // namespace tavora
