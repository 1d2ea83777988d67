// Bytes become a QString only through a named crossing: a const char * that
// is no string literal must not turn into one on its own.
#include <QString>
#include <string>

int main() {
    const std::string bytes =
        "\xF8"
        "eka";
    const QString text = bytes.c_str();
    return text.size();
}
