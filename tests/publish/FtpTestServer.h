// The test FTP server (tests/publish/data/ftp_server.py) on a folder of its
// own, started with Debian's python3 and stopped with the object.
#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/SpawnedServer.h"

namespace tavora::testkit {

class FtpTestServer {
public:
    // `options` go to the script after the folder and the log (--throttle).
    explicit FtpTestServer(const QString& script, const QStringList& options = {})
        : script_(script),
          options_(options),
          root_(dir_.path() + "/root"),
          log_(dir_.path() + "/commands.log"),
          process_(std::make_unique<SpawnedServer>(Arguments(script, options))) {}
    int Port() const { return process_ ? process_->port() : port_; }
    // Ends the server, dropping every connection; Restart starts it again.
    void Stop() {
        port_ = Port();
        process_.reset();
    }
    // Ends the server, dropping every connection, and starts it again on the
    // same port and folder; false when it did not come back.
    bool Restart() {
        const int port = Port();
        process_.reset();
        process_ = std::make_unique<SpawnedServer>(
            Arguments(script_, options_ + QStringList{"--port", QString::number(port)}));
        return Port() == port;
    }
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
    std::vector<std::string> Arguments(const QString& script, const QStringList& options) const {
        QDir().mkpath(root_);
        std::vector<std::string> arguments{"/usr/bin/python3", script.toStdString(), root_.toStdString(),
                                           log_.toStdString()};
        for (const QString& o : options) arguments.push_back(o.toStdString());
        return arguments;
    }

    QString script_;
    QStringList options_;
    QTemporaryDir dir_;
    QString root_, log_;
    int port_ = 0;
    std::unique_ptr<SpawnedServer> process_;
};

}  // namespace tavora::testkit
