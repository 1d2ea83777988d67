// The test FTP server (tests/publish/data/ftp_server.py) on a folder of its
// own, started with Debian's python3 and stopped with the object.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace tavora::testkit {

class FtpTestServer {
public:
    // `options` go to the script after the folder and the log (--throttle).
    explicit FtpTestServer(const QString& script, const QStringList& options = {}) {
        root_ = dir_.path() + "/root";
        QDir().mkpath(root_);
        log_ = dir_.path() + "/commands.log";
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start("/usr/bin/python3", QStringList{script, root_, log_} + options);
        if (!process_.waitForStarted(120000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(120000)) {
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith("port ")) port_ = line.mid(5).toInt();
    }
    ~FtpTestServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    int Port() const { return port_; }
    std::string Root() const { return root_.toStdString(); }
    // The command lines received so far.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_.toStdString());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    void ClearLog() const { std::ofstream(log_.toStdString(), std::ios::trunc); }

private:
    QTemporaryDir dir_;
    QString root_, log_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace tavora::testkit
