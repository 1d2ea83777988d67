// A test server written in Python, run with Debian's interpreter: started
// with its arguments, it prints "port N" once it listens; killed at the end.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tavora::testkit {

class ServerProcess {
public:
    explicit ServerProcess(const QStringList& args) {
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start("/usr/bin/python3", args);
        if (!process_.waitForStarted(10000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(20000)) {
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith("port ")) port_ = line.mid(5).toInt();
    }
    ~ServerProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

}  // namespace tavora::testkit
