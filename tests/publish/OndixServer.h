// The server-extension test server (tests/publish/data/ondix_server.py) with
// its folder, its configuration and its request log, plus a scripted answer
// seam for the questions the client asks.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "tests/publish/TestServers.h"

namespace tavora::testkit {

class OndixServer {
public:
    // bob (password "secret") may use two sections: base1 at sec1/ with a
    // quota of 2048 KB and base2 at sec2/ without one.
    OndixServer() : process_(Start(dir_)) {
        config_["users"] = QJsonObject{{"bob", "secret"}};
        config_["rights"] =
            "bob base1 sec1/ Main section;;2048\r\nbobby base9 sec9/ Not bob's\r\nbob base2 sec2/ Second\r\n";
        config_["sections"] = QJsonObject{{"base1", "sec1/"}, {"base2", "sec2/"}};
        Save();
    }
    int port() const { return process_.port(); }
    std::string root() const { return dir_.path().toStdString(); }
    std::string UpUrl() const { return "http://127.0.0.1:" + std::to_string(port()) + "/scripts/ondixupd.dll"; }

    QJsonObject& config() { return config_; }
    void Save() {
        QFile f(dir_.path() + "/config.json");
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QJsonDocument(config_).toJson());
    }
    void Fail(const std::string& actionAndName, const std::string& how) {
        QJsonObject fail = config_["fail"].toObject();
        fail[QString::fromStdString(actionAndName)] = QString::fromStdString(how);
        config_["fail"] = fail;
        Save();
    }
    // GET of the file named answers as `how` (see ondix_server.py).
    void Hostile(const std::string& fileName, const std::string& how) {
        QJsonObject hostile = config_["hostile"].toObject();
        hostile[QString::fromStdString(fileName)] = QString::fromStdString(how);
        config_["hostile"] = hostile;
        Save();
    }
    std::string Password(const std::string& user) {
        QFile f(dir_.path() + "/config.json");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll())
            .object()["users"]
            .toObject()[QString::fromStdString(user)]
            .toString()
            .toStdString();
    }
    // A file below the root ("" when missing).
    std::string File(const std::string& relative) const {
        QFile f(dir_.path() + "/" + QString::fromStdString(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    bool Exists(const std::string& relative) const {
        return QFile::exists(dir_.path() + "/" + QString::fromStdString(relative));
    }
    void Put(const std::string& relative, const std::string& bytes) {
        QFile f(dir_.path() + "/" + QString::fromStdString(relative));
        const QString folder = QFileInfo(f).absolutePath();
        QDir().mkpath(folder);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::vector<QJsonObject> Log() const {
        std::vector<QJsonObject> out;
        QFile f(dir_.path() + "/log.jsonl");
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
    // "ACTN param" of each logged command (log-ins and rights left out).
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const QJsonObject& o : Log()) {
            const QString a = o["actn"].toString();
            if (a != "AUTHINI" && a != "GETMYRIGHTS") out.push_back((a + " " + o["param"].toString()).toStdString());
        }
        return out;
    }
    void ClearLog() { QFile::remove(dir_.path() + "/log.jsonl"); }
    // How many GETs asked for the file below the root.
    int Gets(const std::string& relative) const {
        QFile f(dir_.path() + "/gets.log");
        if (!f.open(QIODevice::ReadOnly)) return 0;
        int n = 0;
        for (const QByteArray& line : f.readAll().split('\n')) n += line.toStdString() == relative;
        return n;
    }

private:
    static QStringList Start(const QTemporaryDir& dir) {
        QFile f(dir.path() + "/config.json");
        if (f.open(QIODevice::WriteOnly)) f.write("{}");
        return {TAVORA_PUBLISH_TEST_DATA "/ondix_server.py", dir.path()};
    }
    QTemporaryDir dir_;
    QJsonObject config_;
    ServerProcess process_;
};

// Records every box and answers from a script (then the default answer).
class OndixAnswers : public IMessageResponder {
public:
    OndixAnswers() { SetMessageResponder(this); }
    ~OndixAnswers() override { SetMessageResponder(nullptr); }
    int Answer(const MessageRequest& request) override {
        messages.push_back(request.text);
        if (onMessage) onMessage(request);
        if (script.empty()) return DefaultAnswer(request.kind);
        const int answer = script.front();
        script.pop_front();
        return answer;
    }
    std::deque<int> script;
    std::vector<std::string> messages;
    // Runs as each box is shown (to look at the window behind it).
    std::function<void(const MessageRequest&)> onMessage;
};

}  // namespace tavora::testkit
