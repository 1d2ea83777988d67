/*
 * Maps an FTP configuration between a struct, string options in the program's option store and an
 * INI settings text, and builds and parses the small version page kept with a publication. Writers
 * put a configuration's fields under its key and pass the password to the secret store, then
 * record in "savePass" what the store really holds; ReadFtpPassword relies on that flag to choose
 * between the store and a map kept in memory. The parsers take text as it comes: a damaged line is
 * skipped rather than failing the whole text. BuildVersionFile and the three parsers of its
 * markers share one line format and must change together.
 */
#include "publish/uFtpConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include <QCryptographicHash>
#include <QFile>

#include "foundation/uRegOptions.h"
#include "platform/Desktop.h"
#include "platform/SecretStore.h"
#include "platform/TextBytes.h"

namespace tavora {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char of a UTF-8 byte can have.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Narrows the half-open range [a, b) from both ends. For a text of blanks a meets b and the result
// is empty.
std::string Trim(const std::string& s) {
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Only s is lowered, so prefix must be given in lower case already.
bool StartsWithLower(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

const char* Flag(bool value) { return value ? "1" : "0"; }

// Passwords no secret service could keep: they last while the program runs,
// so that a user without one types a password once per run, not per request.
std::map<std::string, std::string>& SessionPasswords() {
    // Built at the first call and shared by reference afterwards, so an entry made by KeepPassword
    // is there for ReadFtpPassword.
    static std::map<std::string, std::string> passwords;
    return passwords;
}

// Writes the password to the secret store when wanted and possible; when the
// store is not there it is kept in memory for this run. Returns whether the
// store holds it.
bool KeepPassword(const std::string& key, const std::string& password, bool wanted) {
    const bool available = SecretStore().Available();
    bool saved = false;
    if (wanted && available) saved = SecretStore().Write(key, password);
    // Without this an earlier password would stay under the key after the user chose not to save
    // it or the new one could not be written.
    if (!saved) SecretStore().Remove(key);
    // The memory copy exists only while the store is unavailable, and then whatever `wanted` says.
    // An empty password erases the entry instead of being kept as one.
    if (available)
        SessionPasswords().erase(key);
    else if (password.empty())
        SessionPasswords().erase(key);
    else
        SessionPasswords()[key] = password;
    return saved;
}

}  // namespace

std::string FtpConfigKey(int index) { return std::string(FtpSection) + "\\" + std::to_string(index); }

std::string StripFtpScheme(std::string server) {
    if (StartsWithLower(server, "ftp://")) server.erase(0, 6);
    if (StartsWithLower(server, "ftp:\\\\")) server.erase(0, 6);
    return server;
}

std::string NormalizeFtpServer(const std::string& server) { return Trim(StripFtpScheme(Trim(server))); }

std::string NormalizeBaseDir(const std::string& folder) {
    std::string f = Trim(folder);
    // "pub" becomes "/pub". An empty folder stays empty and does not turn into "/".
    if (!f.empty() && f.front() != '/') f.insert(f.begin(), '/');
    return f;
}

int FtpConfigCount() {
    const std::string text = Trim(ReadProgramString(FtpSection, "numConfTot"));
    int n = 0;
    // from_chars stops at the first character that is no digit, so the end is compared as well:
    // "3x" counts as 0, as do an empty text, a negative number and one too large for int.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < 0) return 0;
    return n;
}

TFtpConfig ReadFtpConfig(int index) {
    const std::string key = FtpConfigKey(index);
    TFtpConfig c;
    // An empty option cannot be told from a missing one here, so both leave the default of the
    // struct in place. The fields read directly below have an empty text or false as their
    // default.
    const auto read = [&](const char* name, std::string& field) {
        const std::string v = ReadProgramString(key, name);
        if (!v.empty()) field = v;
    };
    read("server", c.server);
    read("timeout", c.timeout);
    read("port", c.port);
    read("BaseDir", c.baseDir);
    read("user", c.user);
    c.www = ReadProgramString(key, "www");
    c.script = ReadProgramString(key, "script");
    c.scriptParams = ReadProgramString(key, "scriptm");
    c.useScript = ReadProgramString(key, "useScript") == "1";
    c.savePass = ReadProgramString(key, "savePass") == "1";
    // A flag is true for exactly "1"; a missing one therefore reads as false.
    c.passive = ReadProgramString(key, "passive") == "1";
    c.name = ReadProgramString(key, "nomeConf");
    return c;
}

bool WriteFtpConfig(int index, const TFtpConfig& config, const std::string& password) {
    const std::string key = FtpConfigKey(index);
    WriteProgramString(key, "server", NormalizeFtpServer(config.server));
    WriteProgramString(key, "timeout", config.timeout);
    WriteProgramString(key, "port", config.port);
    WriteProgramString(key, "BaseDir", NormalizeBaseDir(config.baseDir));
    WriteProgramString(key, "user", Trim(config.user));
    WriteProgramString(key, "www", config.www);
    WriteProgramString(key, "script", config.script);
    WriteProgramString(key, "scriptm", config.scriptParams);
    WriteProgramString(key, "useScript", Flag(config.useScript));
    WriteProgramString(key, "passive", Flag(config.passive));
    WriteProgramString(key, "nomeConf", config.name);
    // A password an older version left in the option store goes.
    if (!ReadProgramString(key, "pass").empty()) WriteProgramString(key, "pass", "");
    // Must come before "savePass" is written, since that flag records the outcome and not the
    // wish. With savePass set but no store, "0" is written and ReadFtpPassword then looks in
    // memory.
    const bool saved = KeepPassword(key, password, config.savePass);
    WriteProgramString(key, "savePass", Flag(saved));
    // A configuration filled in with a server and a user (not the defaults a
    // window shows before) is a set-up done: publishing no longer needs the
    // first-time wizard, which would write over it.
    const TFtpConfig unset;
    const std::string server = NormalizeFtpServer(config.server), user = Trim(config.user);
    if (!server.empty() && server != unset.server && !user.empty() && user != unset.user)
        WriteOptionString("wizOk", "1");
    return saved;
}

std::string ReadFtpPassword(int index) {
    const std::string key = FtpConfigKey(index);
    if (ReadProgramString(key, "savePass") != "1") {
        // Looked up with find, as operator[] would add an empty entry for each configuration asked
        // about.
        const auto kept = SessionPasswords().find(key);
        return kept == SessionPasswords().end() ? std::string() : kept->second;
    }
    std::string secret;
    // The result of Read is not examined: `secret` starts empty and is returned as Read leaves it.
    SecretStore().Read(key, secret);
    return secret;
}

void ParseFtpSettings(std::string_view text, std::map<std::string, std::string>& values) {
    values.clear();
    bool inSection = false;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // A last line without a line break runs to the end of the text; `from` then passes the
        // size and the loop ends. The CR of a CR LF pair goes with Trim.
        if (end == std::string_view::npos) end = text.size();
        const std::string t = Trim(std::string(text.substr(from, end - from)));
        from = end + 1;
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[') {
            const std::size_t close = t.find(']');
            // Any line starting with "[" decides anew whether the following keys count, so another
            // section, or a header without "]", ends this one. "[ FTP Settings ]" matches too.
            inSection = close != std::string::npos && Lower(Trim(t.substr(1, close - 1))) == "ftp settings";
            continue;
        }
        if (!inSection) continue;
        // The first "=" splits the line, so a value may contain more of them: "label=a=b" gives
        // "a=b".
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Lower(Trim(t.substr(0, eq)));
        // An empty first value counts as well and blocks a later one of the same name.
        if (!values.count(name)) values[name] = Trim(t.substr(eq + 1));
    }
}

bool ReadFtpSettingsFile(const std::string& path, std::map<std::string, std::string>& values) {
    values.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // A settings file is a few lines; only its first megabyte is read.
    std::string text(1 << 20, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer leaves the stream in a failed state, which is normal here;
    // gcount tells how much arrived and cuts off the unused zero bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    ParseFtpSettings(text, values);
    return true;
}

std::string SettingsValue(const std::map<std::string, std::string>& values, const std::string& key,
                          const std::string& def) {
    // ParseFtpSettings stores names in lower case, so the key is lowered to match. A key present
    // with an empty value gives "", not def.
    const auto it = values.find(Lower(key));
    return it == values.end() ? def : it->second;
}

std::string FtpSettingsText(const TFtpConfig& c) {
    std::string s = "[ftp settings]\r\n";
    const auto put = [&](const char* k, const std::string& v) { s += std::string(k) + "=" + v + "\r\n"; };
    put("label", c.name);
    put("ftpserver", NormalizeFtpServer(c.server));
    put("timeout", c.timeout);
    put("port", c.port);
    put("initial-remote-folder", NormalizeBaseDir(c.baseDir));
    put("username", Trim(c.user));
    put("passwords", Flag(c.savePass));
    put("passive", Flag(c.passive));
    put("www-url-label", c.www);
    return s;
}

bool WriteFtpSettingsFile(const std::string& path, const TFtpConfig& config) {
    // Mode 0600 lets the owner alone read and write the file.
    return WriteFileAtomically(path, FtpSettingsText(config), 0600) == TAtomicWrite::Written;
}

bool ImportFtpSettings(const std::string& path, std::string& label) {
    std::map<std::string, std::string> v;
    if (!ReadFtpSettingsFile(path, v)) return false;
    // Configurations are numbered from 0, so the present count is the index of the new one: with
    // three there, the new one is 3 and the count becomes 4.
    const int n = FtpConfigCount();
    TFtpConfig c;
    c.server = SettingsValue(v, "ftpserver", "");
    // The defaults for keys missing from a file differ from those of TFtpConfig: 60 seconds
    // instead of 30, and passive mode and password saving on.
    c.timeout = SettingsValue(v, "timeout", "60");
    c.port = SettingsValue(v, "port", "21");
    c.baseDir = SettingsValue(v, "initial-remote-folder", "/");
    c.user = SettingsValue(v, "username", "");
    c.www = SettingsValue(v, "www-url-label", DefaultWwwLabel);
    c.savePass = SettingsValue(v, "passwords", "1") == "1";
    c.passive = SettingsValue(v, "passive", "1") == "1";
    c.name = SettingsValue(v, "label", "Default" + std::to_string(n));
    // The file's own texts are kept as they stand (the dialog normalises at
    // its next save); only the password leaves the option store.
    const std::string key = FtpConfigKey(n);
    WriteProgramString(key, "server", c.server);
    WriteProgramString(key, "timeout", c.timeout);
    WriteProgramString(key, "port", c.port);
    WriteProgramString(key, "BaseDir", c.baseDir);
    WriteProgramString(key, "user", c.user);
    WriteProgramString(key, "www", c.www);
    WriteProgramString(key, "passive", Flag(c.passive));
    WriteProgramString(key, "nomeConf", c.name);
    bool saved = false;
    const std::string password = SettingsValue(v, "password", "");
    if (c.savePass && !password.empty() && SecretStore().Available()) saved = SecretStore().Write(key, password);
    // A secret left under this index by an earlier configuration must not pass to the imported
    // one.
    if (!saved) SecretStore().Remove(key);
    // Written after the attempt to store, so a file without a password, or a store that cannot
    // keep it, gives "0". Unlike KeepPassword, the import makes no memory copy.
    WriteProgramString(key, "savePass", Flag(c.savePass && saved));
    WriteProgramString(FtpSection, SelectedConfigOption(TFtpMode::PublishHypertext), std::to_string(n));
    WriteProgramString(FtpSection, "NumSelectedConf", std::to_string(n));
    WriteProgramString(FtpSection, "numConfTot", std::to_string(n + 1));
    label = c.name;
    return true;
}

void WriteWizardConfiguration(const TWizardValues& w) {
    for (TFtpMode m : FtpModes) WriteProgramString(FtpSection, SelectedConfigOption(m), "0");
    // Settings under higher indexes are not deleted; they merely fall outside the count.
    WriteProgramString(FtpSection, "numConfTot", "1");
    const std::string key = FtpConfigKey(0);
    WriteProgramString(key, "user", w.user);
    WriteProgramString(key, "server", StripFtpScheme(w.server));
    WriteProgramString(key, "BaseDir", w.baseDir);
    WriteProgramString(key, "www", w.www);
    WriteProgramString(key, "nomeConf", "Internet-default");
    WriteProgramString(key, "timeout", w.timeout);
    WriteProgramString(key, "port", w.port);
    if (!ReadProgramString(key, "pass").empty()) WriteProgramString(key, "pass", "");
    // An empty password means none is wanted, which also removes a secret stored earlier for
    // configuration 0.
    const bool saved = KeepPassword(key, w.password, !w.password.empty());
    WriteProgramString(key, "savePass", Flag(saved));
    WriteOptionString("wizOk", "1");
}

std::string VersionFileName(const std::string& exportPrefix) { return Lower(exportPrefix) + "_ver.html"; }

bool RecordLocalFile(const std::string& path, const std::string& name, TPublishedFile& record) {
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end and returns false on a read error. The record is filled
    // in only after that, so it is unchanged whenever the result is false.
    if (!hash.addData(&file)) return false;
    record.name = name;
    record.size = file.size();
    // toHex gives lower-case digits, the only form ParsePublishedFiles accepts.
    record.sha256 = StdBytes(hash.result().toHex());
    return true;
}

std::string BuildVersionFile(const std::string& hypertextFile, std::int32_t version,
                             const std::vector<TPublishedFile>& files, const THeldVersions& held) {
    std::string name = hypertextFile;
    // Either kind of slash ends a folder, so "C:\docs\a.htm" and "/docs/a.htm" both give "a.htm".
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::string v = std::to_string(version);
    std::string records;
    // The name stands last because it may contain blanks; size and hash cannot, so the reader
    // finds where it begins. Each marker has to start its own line, as ForEachMarker looks nowhere
    // else.
    for (const TPublishedFile& f : files)
        records += "<!--FILE=" + std::to_string(f.size) + " " + f.sha256 + " " + f.name + "-->\r\n";
    // This `v` is the held version of one object and hides the outer `v`, the text of the
    // hypertext's version, for this loop alone.
    for (const auto& [id, v] : held) records += "<!--HELD=" + std::to_string(id) + " " + std::to_string(v) + "-->\r\n";
    return "<HTML><HEAD><TITLE>Version</TITLE></HEAD>\r\n"
           "<BODY>ONDIX. Please don't delete.<BR>\r\n"
           "Hypertext :" +
           name +
           "<BR>\r\n"
           "Version   :" +
           v +
           "<BR>\r\n"
           "<!--VER=" +
           v + "--><BR>\r\n" + records + "</BODY>";
}

namespace {

// Calls `take` with what stands between `prefix` and "-->" on each line of
// the version file that starts with `prefix`, until it returns false.
template <class Take>
void ForEachMarker(std::string_view text, std::string_view prefix, Take take) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        // substr is cut to the line's length, so a line shorter than the prefix simply compares
        // unequal.
        if (line.substr(0, prefix.size()) != prefix) continue;
        line.remove_prefix(prefix.size());
        // Ending at "-->" also leaves out the CR before the line break. A marker that is not
        // closed on its line is skipped.
        const std::size_t close = line.find("-->");
        if (close == std::string_view::npos) continue;
        if (!take(line.substr(0, close))) return;
    }
}

}  // namespace

std::vector<TPublishedFile> ParsePublishedFiles(std::string_view text) {
    std::vector<TPublishedFile> files;
    ForEachMarker(text, "<!--FILE=", [&](std::string_view line) {
        const std::size_t a = line.find(' ');
        // At most 18 digits are let through, which always fit in 64 bits. Returning true skips
        // this record and goes on with the next line.
        if (a == std::string_view::npos || a == 0 || a > 18) return true;
        TPublishedFile f;
        const auto [p, error] = std::from_chars(line.data(), line.data() + a, f.size);
        if (error != std::errc() || p != line.data() + a || f.size < 0) return true;
        const std::string_view sum = line.substr(a + 1, 64);
        // For the size "1200" the blank is at 4, the hash at 5 to 68, the second blank at 69 and
        // the name from 70, so the line needs at least 71 characters. That makes an empty name
        // invalid.
        if (sum.size() != 64 || line.size() < a + 1 + 64 + 2 || line[a + 1 + 64] != ' ') return true;
        if (sum.find_first_not_of("0123456789abcdef") != std::string_view::npos) return true;
        f.sha256 = std::string(sum);
        f.name = std::string(line.substr(a + 1 + 64 + 1));
        files.push_back(std::move(f));
        // False ends the scan as soon as the last permitted record has been added.
        return files.size() < MaxPublishedFiles;
    });
    return files;
}

THeldVersions ParseHeldVersions(std::string_view text) {
    THeldVersions held;
    ForEachMarker(text, "<!--HELD=", [&](std::string_view line) {
        const std::size_t close = line.size();
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return true;
        std::int32_t id = 0, v = 0;
        const char* first = line.data();
        const auto [idEnd, idError] = std::from_chars(first, first + blank, id);
        const auto [vEnd, vError] = std::from_chars(first + blank + 1, first + close, v);
        // Both numbers must fill their part completely, so a second blank or trailing text rejects
        // the line, as does an empty part. -1 is the lowest version because it marks an object the
        // folder lacks.
        if (idError == std::errc() && idEnd == first + blank && vError == std::errc() && vEnd == first + close &&
            v >= -1)
            held.emplace(id, v);
        return true;
    });
    return held;
}

std::int32_t ParseServerVersion(std::string_view text) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        // Unlike the other markers, this one may stand anywhere in its line, so ForEachMarker is
        // not used.
        const std::size_t at = line.find("<!--VER=");
        if (at == std::string_view::npos) continue;
        // 8 is the length of "<!--VER=".
        const std::size_t start = at + 8;
        const std::size_t close = line.find("-->", start);
        // Without a closing "-->" the rest of the line is taken. Blanks around the number are
        // allowed.
        const std::string number = Trim(
            std::string(line.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start)));
        std::int32_t v = 0;
        const auto [p, error] = std::from_chars(number.data(), number.data() + number.size(), v);
        // Versions are save counts: a sign or anything else is no version.
        if (!number.empty() && number[0] != '-' && number[0] != '+' && error == std::errc() &&
            p == number.data() + number.size())
            return v;
    }
    return -1;
}

std::string GuessWebRoot(const std::function<bool(const std::string& name)>& hasFolder, const std::string& user) {
    // The order is the preference: the first folder found wins and no further name is asked for.
    for (const char* name : {"public_html", "www", "mainwebsite_html", "htdocs", "httpdocs", "html", "web", "public"})
        if (hasFolder(name)) return std::string("/") + name;
    if (!user.empty() && hasFolder(user)) return "/" + user;
    // Only "var" itself is looked for; the folders below it are assumed.
    if (hasFolder("var")) return "/var/www/html/";
    return {};
}

}  // namespace tavora
