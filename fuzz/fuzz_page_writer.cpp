// The page writer on arbitrary page text: the text of page 1 of a hypertext
// that holds a 2 x 2 table, a picture with a click zone and a rollover, a
// form start, a text area and a drop-down, a sound and a remark, so that
// references to each are followed. Page 2 is page 1's header page.
//
// Besides the sanitizers, one property is checked: writing the page leaves
// its text as it was.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "document/uOKWstatus.h"
#include "platform/Environment.h"
#include "platform/Messages.h"
#include "platform/Streams.h"

using namespace tavora;

namespace {

class SilentResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override { return DefaultAnswer(request.kind); }
};

template <typename T = TOKWoggetto>
T* Add(TOKWset& set, TOggettiHel kind) {
    auto* object = new T;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->Register(-1);
    return object;
}

void SetMain(TOKWoggetto& o, const std::string& bytes) { o.SetMainBlock(std::make_unique<TMemoryStream>(bytes)); }

struct Fixture {
    Environment env;
    std::unique_ptr<TOKWset> set;
    TOKWtesto* page = nullptr;
    TOKWtesto* header = nullptr;

    Fixture() {
        env.userName = "fuzz";
        env.codePage = 1252;
        env.pixelsPerInch = 96;
        env.tempRoot = "/tmp/";
        set = std::make_unique<TOKWset>(&env);
        set->SetExpPrefix("site");
        Add<TOKWtesto>(*set, testoHtml);  // the cover page
        page = Add<TOKWtesto>(*set, testoHtml);
        header = Add<TOKWtesto>(*set, testoHtml);
        SetMain(*header, std::string("<Z S0 >head<$17000000>") + '\0');
        page->Rec().Set<rec::page::HeaderPage>(2);

        TOKWoggetto* table = Add(*set, tabellaHtml);
        table->Rec().Set<rec::table::Rows>(2);
        table->Rec().Set<rec::table::Columns>(2);
        SetMain(*table, std::string(16, '\x01'));
        TOKWoggetto* image = Add(*set, immagine);
        image->Rec().SetStr<rec::image::ArchiveName>("a.gif");
        TOKWoggetto* picture = Add(*set, immagineNew);
        picture->Rec().Set<rec::pimg::MainPicture>(0);
        picture->Rec().Set<rec::pimg::RolloverPicture>(0);
        picture->Rec().SetAt<std::int32_t>(rec::pimg::ZonesOffset, 1);
        Add(*set, inizioForm)->Rec().Set<rec::form::Method>(status::form::Post);
        TOKWoggetto* area = Add(*set, inputStat);
        area->Rec().Set<rec::field::Element>(status::field::TextArea);
        area->Rec().Set<rec::field::InitialValue>(1);
        SetMain(*area, "a</textarea>");
        TOKWoggetto* drop = Add(*set, inputStat);
        drop->Rec().Set<rec::field::Element>(status::field::Combo);
        SetMain(*drop, "a\r\nb\r\nY\r\nc");
        TOKWoggetto* file = Add(*set, genLink);
        file->Rec().SetStr<rec::file::ArchiveName>("s.wav");
        TOKWoggetto* sound = Add(*set, multiMedia);
        sound->Rec().Set<rec::media::Status>(status::media::Sound);
        sound->Rec().Set<rec::media::Media>(file->GetId());
        TOKWoggetto* remark = Add(*set, shortObj);
        remark->SetStatus(status::small::Comment);
        remark->Rec().Set<rec::small::Imported>(1);
        SetMain(*remark, "x --> y");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentResponder responder;
    SetMessageResponder(&responder);
    static Fixture fixture;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SetMain(*fixture.page, text);

    TOKWtoHtml html;
    html.SetLinkedOKWset(fixture.set.get());
    TMemoryStream out;
    TObjectList linked, files;
    html.WritePage(*fixture.page, out, &linked, files, size % 2 ? wmVariant : wmPage);
    if (fixture.page->MainBlock()->Bytes() != text) std::abort();
    return 0;
}
