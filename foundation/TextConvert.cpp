#include "foundation/TextConvert.h"

#include <QByteArray>
#include <QFile>

#include "foundation/CodePage.h"

namespace tavora {

QString FromDocBytes(std::string_view bytes, int codePage) { return ToUnicode(bytes, codePage); }

std::string ToDocBytes(const QString& text, int codePage) { return FromUnicode(text, codePage); }

QString FromFileName(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

std::string ToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FromUtf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace tavora
