// Built as window code: what a window may use to show and take text.
#include <QString>
#include <string>

#include "document/uDocText.h"
#include "foundation/uMessageText.h"
#include "platform/TextBytes.h"

int main() {
    const QString literal = "a string literal";
    const std::string back = tavora::ToUtf8(literal + tavora::FromFileName("/tmp/x"));
    const QString shown = tavora::ShownText(static_cast<tavora::TOKWset*>(nullptr), back);
    return int(tavora::MessageBytes(shown).size()) & 0;
}
