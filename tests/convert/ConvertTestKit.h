// What the converter tests share: a hypertext on the pinned environment with
// pages, images, files and links made the way the factories make them.
#pragma once

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "convert/uOKWtoHtml.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Messages.h"
#include "tests/document/DocumentTestKit.h"

namespace tavora::testkit {

// A file's whole content ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records every message box and answers from a script; a box past the
// script gets its default answer.
class ScriptedAnswers : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        kinds.push_back(request.kind);
        defaults.push_back(request.defaultButton);
        unicode.push_back(request.unicode);
        details.push_back(request.details);
        if (script.empty()) return DefaultAnswer(request.kind);
        const int answer = script.front();
        script.pop_front();
        return answer;
    }
    std::deque<int> script;
    std::vector<std::string> messages;
    std::vector<MessageKind> kinds;
    std::vector<int> defaults;         // the button Enter presses, per box
    std::vector<bool> unicode;         // whether the text is UTF-8, per box
    std::vector<std::string> details;  // the list shown on demand, per box
};

// A new document with the prefix "site" and no pages yet.
struct TSite {
    Environment env = TestEnv();
    TOKWset set{&env};
    TOKWtoHtml html;

    TSite() {
        set.SetExpPrefix("site");
        html.SetLinkedOKWset(&set);
    }
    // Pages up to and including the index (each "<Z S0 >" and a zero byte).
    TOKWtesto* PageAt(std::int32_t index) {
        while (set.Count(testoHtml) <= index) AddPage(set, "<Z S0 >");
        return static_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, index));
    }
    TOKWoggetto* ObjectAt(TOggettiHel kind, std::int32_t index) {
        while (set.Count(kind) <= index) {
            TOKWoggetto* object = Add(set, kind, "object");
            const std::string archived = "object" + std::to_string(object->Index()) + ".dat";
            if (kind == immagine) object->Rec().SetStr<rec::image::ArchiveName>(archived);
            if (kind == genLink) object->Rec().SetStr<rec::file::ArchiveName>(archived);
        }
        return set.GetObjectAt(kind, index);
    }
    TOKWoggetto* Image(std::int32_t index, const std::string& archived) {
        TOKWoggetto* image = ObjectAt(immagine, index);
        image->Rec().SetStr<rec::image::ArchiveName>(archived);
        return image;
    }
    TOKWoggetto* File(std::int32_t index, const std::string& archived) {
        TOKWoggetto* file = ObjectAt(genLink, index);
        file->Rec().SetStr<rec::file::ArchiveName>(archived);
        return file;
    }
    void Alias(std::int32_t page, const std::string& alias) {
        PageAt(page)->Rec().SetStr<rec::page::ExportName>(alias);
    }
    // A raw-HTML block (second data block) holding `html`.
    static void SetRawHtml(TOKWoggetto& object, const std::string& html) {
        std::string block(4, '\0');
        block += html;
        block += '\0';
        object.SetSecondBlock(std::make_unique<TMemoryStream>(block));
    }
    static void SetMainText(TOKWoggetto& object, const std::string& text) {
        object.SetMainBlock(std::make_unique<TMemoryStream>(text));
    }
};

}  // namespace tavora::testkit
