#pragma once
// The one folder of the build where tests keep what they make for people to
// look at (pictures of windows, printed pages): build/tests/artifacts, or
// $TAVORA_ARTIFACT_DIR when a script asks for another, whatever folder the
// test program runs in. Needs only Qt Core, so tests without widgets use it too.

#include <QByteArray>
#include <QDir>
#include <QString>

#ifndef TAVORA_BUILD_DIR
#error "a test that keeps pictures needs TAVORA_BUILD_DIR"
#endif

namespace tavora::testkit {

inline QString ArtifactFolder() {
    const QByteArray env = qgetenv("TAVORA_ARTIFACT_DIR");
    const QString folder =
        env.isEmpty() ? QStringLiteral(TAVORA_BUILD_DIR "/tests/artifacts") : QString::fromLocal8Bit(env);
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();  // also for the peer programs told to write there
}

// The path of a file kept in the artifacts folder.
inline QString ArtifactPath(const QString& name) { return ArtifactFolder() + QLatin1Char('/') + name; }

}  // namespace tavora::testkit
