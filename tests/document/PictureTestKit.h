// Shared by the tests of pictures, the image cache, the temp folder and the
// factories: a hypertext whose temp root is a private folder of the test,
// a recording message responder and the picture fixtures.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/uOKWpicture.h"
#include "document/uOKWset.h"
#include "platform/Messages.h"

namespace tavora::testkit {

inline const std::string Pictures = std::string(TAVORA_TEST_DATA) + "/../../foundation/data/pictures/";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class Responder : public IMessageResponder {
public:
    Responder() { SetMessageResponder(this); }
    ~Responder() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        texts.push_back(request.text);
        return DefaultAnswer(request.kind);
    }
    std::vector<std::string> texts;
};

// A hypertext whose temp folder goes below a folder of the test's own.
class HypertextTest : public ::testing::Test {
protected:
    HypertextTest() {
        env.userName = "tester";
        env.tempRoot = root.path().toStdString() + "/";
        set = std::make_unique<TOKWset>(&env);
        set->Random().seed(7);
    }
    ~HypertextTest() override {
        set.reset();
        ColorReductionProbe = nullptr;
    }
    std::string Root(const std::string& name = "") const { return env.tempRoot + name; }
    // A file of the test outside every temp folder.
    std::string Outside(const std::string& name) const { return outside.path().toStdString() + "/" + name; }
    std::vector<std::string> TempEntries() {
        QDir dir(QString::fromStdString(set->GetTempFolder()));
        std::vector<std::string> names;
        for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
            names.push_back(n.toStdString());
        return names;
    }

    QTemporaryDir root;
    QTemporaryDir outside;
    Environment env;
    Responder responder;
    std::unique_ptr<TOKWset> set;
};

}  // namespace tavora::testkit
