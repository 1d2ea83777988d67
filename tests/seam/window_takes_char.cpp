// Built as window code, once per route (WINDOW_CHAR_<route>): a char in a
// variable may be a byte of a document in any code page, so no route may take
// it as a character; a literal says which character it is and is taken.
#include <QString>

int main(int argc, char** argv) {
    const char c = argv[argc - 1][0];
    QString text;
#if defined(WINDOW_CHAR_qchar)
    text = QChar(c);
#elif defined(WINDOW_CHAR_add)
    text += c;
#elif defined(WINDOW_CHAR_fill)
    text = QString(1, c);
#elif defined(WINDOW_CHAR_append)
    text.append(c);
#elif defined(WINDOW_CHAR_literal)
    text = QString(1, u' ') + QChar(u'x') + QLatin1Char('y');
    text += u'z';
    text.append(u'\n');
    (void)c;
#else
#error "name the route: -DWINDOW_CHAR_<route>"
#endif
    return int(text.size());
}
