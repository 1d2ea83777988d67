// Runs `tidy -e -q` and `xmllint --html --noout` over an HTML file and keeps
// the messages that no entry of the allow-list (html-lint-allow.txt beside
// this file) accepts for that file; and checks, without the tools, that the
// elements of a page's body close where they opened.
#pragma once

#include <string>
#include <vector>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cctype>
#include <fstream>
#include <set>
#include <utility>

namespace tavora::lint {

struct AllowEntry {
    std::string tool;  // "tidy" or "xmllint"
    std::vector<QRegularExpression> files;
    QRegularExpression message;
    std::string line;
};

struct AllowList {
    std::vector<AllowEntry> entries;
    std::vector<std::string> problems;  // entries without a comment, bad lines
};

inline AllowList LoadAllowList(const std::string& path) {
    AllowList list;
    std::ifstream in(path);
    if (!in) {
        list.problems.push_back("cannot read " + path);
        return list;
    }
    std::string line;
    bool commented = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            commented = false;
            continue;
        }
        if (line[0] == '#') {
            commented = true;
            continue;
        }
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) {
            list.problems.push_back("bad entry: " + line);
            continue;
        }
        if (!commented) list.problems.push_back("entry without a comment: " + line);
        AllowEntry e;
        e.tool = line.substr(0, a);
        e.line = line;
        for (const QString& glob : QString::fromStdString(line.substr(a + 1, b - a - 1)).split(',')) {
            e.files.emplace_back(QRegularExpression::wildcardToRegularExpression(glob));
        }
        e.message = QRegularExpression(QString::fromStdString(line.substr(b + 1)));
        if (!e.message.isValid() || (e.tool != "tidy" && e.tool != "xmllint"))
            list.problems.push_back("bad entry: " + line);
        list.entries.push_back(std::move(e));
    }
    return list;
}

inline bool ToolsPresent() {
    return !QStandardPaths::findExecutable("tidy").isEmpty() && !QStandardPaths::findExecutable("xmllint").isEmpty();
}

// What a tool said on standard error, one message per entry ("" on failure to run).
inline std::vector<std::string> RunTool(const QString& program, const QStringList& args, const QString& file,
                                        const std::string& tool) {
    QProcess p;
    p.start(program, args + QStringList{file});
    std::vector<std::string> out;
    if (!p.waitForFinished(60000)) {
        out.push_back(tool + " did not run");
        return out;
    }
    const QString text = QString::fromLocal8Bit(p.readAllStandardError());
    // tidy: "line L column C - Message"; xmllint: "path:L: message" followed
    // by two lines of context (the source line and a caret).
    static const QRegularExpression tidyLine(QStringLiteral("^line \\d+ column \\d+ - (.*)$"));
    const QRegularExpression xmlLine("^" + QRegularExpression::escape(file) + QStringLiteral(":\\d+: (.*)$"));
    for (const QString& l : text.split('\n')) {
        const QRegularExpressionMatch m = (tool == "tidy" ? tidyLine : xmlLine).match(l);
        if (m.hasMatch())
            out.push_back(m.captured(1).trimmed().toStdString());
        else if (tool == "tidy" && !l.trimmed().isEmpty())
            out.push_back(l.trimmed().toStdString());
    }
    return out;
}

// The messages of both tools for `file` that the allow-list does not accept,
// each as "tool: message".
inline std::vector<std::string> UnexpectedMessages(const std::string& file, const AllowList& allow) {
    const QString path = QString::fromStdString(file);
    const QString name = QFileInfo(path).fileName();
    std::vector<std::string> unexpected;
    const auto check = [&](const std::string& tool, const std::vector<std::string>& messages) {
        for (const std::string& m : messages) {
            bool ok = false;
            for (const AllowEntry& e : allow.entries) {
                if (e.tool != tool) continue;
                bool fileMatches = false;
                for (const QRegularExpression& f : e.files) fileMatches = fileMatches || f.match(name).hasMatch();
                if (fileMatches && e.message.match(QString::fromStdString(m)).hasMatch()) {
                    ok = true;
                    break;
                }
            }
            if (!ok) unexpected.push_back(tool + ": " + m);
        }
    };
    check("tidy", RunTool("tidy", {"-e", "-q"}, path, "tidy"));
    check("xmllint", RunTool("xmllint", {"--html", "--noout"}, path, "xmllint"));
    return unexpected;
}

// The first element of the body that closes while another opened inside it
// is still open ("<a><b></a>"), or that closes without being open; "" when
// every element closes where it should.
inline std::string NestingFault(const std::string& html) {
    static const std::set<std::string> checked = {"a",   "b",  "i",  "font", "sub", "sup",
                                                  "div", "li", "ul", "td",   "tr",  "table"};
    std::vector<std::pair<std::string, std::size_t>> open;
    for (std::size_t at = html.find("<body"); at != std::string::npos && at < html.size();
         at = html.find('<', at + 1)) {
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const std::size_t from = at + (closing ? 2 : 1);
        std::size_t end = from;
        while (end < html.size() && std::isalpha(static_cast<unsigned char>(html[end]))) ++end;
        std::string name = html.substr(from, end - from);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!checked.count(name)) continue;
        if (!closing) {
            open.emplace_back(name, at);
            continue;
        }
        if (open.empty() || open.back().first != name)
            return "</" + name + "> at " + std::to_string(at) + " closes inside <" +
                   (open.empty() ? std::string("nothing") : open.back().first) + ">: ..." +
                   html.substr(at > 60 ? at - 60 : 0, 80) + "...";
        open.pop_back();
    }
    return open.empty() ? std::string() : "<" + open.back().first + "> left open";
}

}  // namespace tavora::lint
