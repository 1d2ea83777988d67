// The document reader on arbitrary bytes: the input becomes a file that
// TOKWset::LoadFromFile opens, the pages are searched and their words
// counted, then every data block the document leaves in the file is read the
// way the editor would read it later (page texts, export names, pictures and
// archived files, property and attribute lists). Nothing is saved. Boxes are answered at once by a responder that only
// counts them.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/uOKWsearch.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"
#include "platform/Messages.h"

using namespace tavora;

namespace {

class CountingResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& request) override {
        ++answered;
        return DefaultAnswer(request.kind);
    }
    long answered = 0;
};

// One in-memory file reused for every input; the reader opens it by its
// /proc path like any other file.
class InputFile {
public:
    InputFile() {
        fd_ = ::memfd_create("input.okw", MFD_CLOEXEC);
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Put(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_ = -1;
    std::string path_;
};

CountingResponder responder;

// Reads what a loaded document keeps for later.
void TouchBlocks(TOKWset& set) {
    for (int kind = 0; kind < KindCount; ++kind) {
        const TOggettiHel k = AsKind(kind);
        const std::int32_t count = set.Count(k);
        for (std::int32_t i = 0; i < count; ++i) {
            TOKWoggetto* object = set.GetObjectAt(k, i);
            if (!object) continue;
            (void)object->GetName();
            if (object->MainInDocumentFile()) (void)object->LoadMainBlock();
            if (kind == testoHtml) (void)static_cast<TOKWtesto*>(object)->GetExportName();
            if (kind == dbloc) (void)object->PropertyList();
            (void)object->GetAttribute("name");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessageResponder(&responder);
    // Whatever the document code stages goes to a folder of its own.
    static std::string temp = (std::filesystem::temp_directory_path() / "fuzz_okw_reader-XXXXXX").string();
    if (::mkdtemp(temp.data())) {
        CurrentEnvironment().tempRoot = temp + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp, ec);
        });
    }
    return 0;
}

// Walks the pages as the hypertext search and the word count do.
void SearchPages(TOKWset& set) {
    const TSearchTerms terms("e", "", "a");
    std::string term;
    for (std::int32_t page = NextPageMeeting(set, -1, terms, 0, term); page >= 0;
         page = NextPageMeeting(set, page, terms, 0, term)) {
    }
    int lines = 0, characters = 0;
    for (std::int32_t i = 0; i < set.Count(testoHtml); ++i)
        if (auto* page = dynamic_cast<TOKWtesto*>(set.GetObjectAt(testoHtml, i)))
            page->CountWords(0, lines, characters);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    const std::string& path = file.Put(data, size);
    TOKWset set;
    if (set.LoadFromFile(path)) {
        SearchPages(set);
        TouchBlocks(set);
    }
    return 0;
}
