// The Python servers of the protocol tests (tests/publish/data), for the
// tests of any folder: each runs with Debian's interpreter on 127.0.0.1,
// prints "port N" once it listens and is killed at the end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/SpawnedServer.h"

// Folders other than tests/publish name its data folder with this.
#ifndef TAVORA_PUBLISH_TEST_DATA
#define TAVORA_PUBLISH_TEST_DATA TAVORA_TEST_DATA
#endif

namespace tavora::testkit {

class ServerProcess {
public:
    explicit ServerProcess(const QStringList& args) : process_(Arguments(args)) {}
    int port() const { return process_.port(); }

private:
    static std::vector<std::string> Arguments(const QStringList& args) {
        std::vector<std::string> arguments{"/usr/bin/python3"};
        for (const QString& a : args) arguments.push_back(a.toStdString());
        return arguments;
    }

    SpawnedServer process_;
};

// http_server.py: one log line per connection, the hex of every byte the
// client sent.
class HttpServer {
public:
    explicit HttpServer(bool tls = false)
        : log_(dir_.path() + "/requests.log"),
          process_(tls ? QStringList{TAVORA_PUBLISH_TEST_DATA "/http_server.py", log_, "--tls", dir_.path()}
                       : QStringList{TAVORA_PUBLISH_TEST_DATA "/http_server.py", log_}) {}
    int port() const { return process_.port(); }
    std::string url(const std::string& path, const char* scheme = "http", const char* host = "127.0.0.1") const {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port()) + path;
    }
    std::string certificate() const { return (dir_.path() + "/cert.pem").toStdString(); }
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(QByteArray::fromHex(line).toStdString());
        return out;
    }

private:
    QTemporaryDir dir_;
    QString log_;
    ServerProcess process_;
};

// smtp_server.py (aiosmtpd): one JSON object per HELO, MAIL, RCPT and message.
class SmtpServer {
public:
    explicit SmtpServer(const QStringList& options = {})
        : log_(dir_.path() + "/smtp.log"),
          process_(QStringList{TAVORA_PUBLISH_TEST_DATA "/smtp_server.py", log_} + options) {}
    int port() const { return process_.port(); }
    std::vector<QJsonObject> Log() const {
        std::vector<QJsonObject> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
    // The entries of one kind ("helo", "mail", "rcpt", "data"), as text.
    std::vector<std::string> Entries(const char* kind) const {
        std::vector<std::string> out;
        for (const QJsonObject& o : Log())
            if (o.contains(kind)) out.push_back(o.value(kind).toString().toLatin1().toStdString());
        return out;
    }
    // The bodies (or with "subject", the subjects) as a mail reader decodes
    // them, in UTF-8.
    std::vector<std::string> Decoded(const char* kind = "text") const {
        std::vector<std::string> out;
        for (const QJsonObject& o : Log())
            if (o.contains(kind)) out.push_back(o.value(kind).toString().toStdString());
        return out;
    }

private:
    QTemporaryDir dir_;
    QString log_;
    ServerProcess process_;
};

}  // namespace tavora::testkit
