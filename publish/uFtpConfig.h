// The FTP server configurations, the FTP settings files that carry one of
// them between machines, the modes of the FTP window, and the small texts of
// a publication (the version file on the server, the guess of a hosting
// account's web root).
//
// A configuration lives under "ftpnet\<n>" of the program key; its password
// never does: it goes to the desktop's secret service under the same name
// (platform/SecretStore.h), and is not kept at all when none runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

inline constexpr const char* FtpSection = "ftpnet";
// "ftpnet\<n>": the option-store key and the secret's name of configuration n.
std::string FtpConfigKey(int index);

// What the FTP window is opened for. The number is part of the option name
// that remembers the configuration chosen last in each mode, so the values
// stay as they are.
enum class TFtpMode : std::uint8_t {
    PublishHypertext = 0,  // the Publish page, after the whole hypertext was exported
    PublishPage = 1,       // the Publish page, after the current page was exported
    TransferFiles = 2,     // the transfer page: files to and from the server
    Configurations = 3,    // the configurations only
};
inline constexpr TFtpMode FtpModes[] = {TFtpMode::PublishHypertext, TFtpMode::PublishPage, TFtpMode::TransferFiles,
                                        TFtpMode::Configurations};
// The modes that show the Publish page.
inline bool IsPublishing(TFtpMode mode) { return mode == TFtpMode::PublishHypertext || mode == TFtpMode::PublishPage; }
// "NumSelectedConf<n>": the option that holds the configuration chosen last in mode.
inline std::string SelectedConfigOption(TFtpMode mode) {
    return "NumSelectedConf" + std::to_string(static_cast<int>(mode));
}

// ---- field rules ----------------------------------------------------------
// Drops a leading "ftp://", then a leading "ftp:\\" (letters in any case).
std::string StripFtpScheme(std::string server);
// The stored form of a server: scheme dropped, surrounding blanks removed.
std::string NormalizeFtpServer(const std::string& server);
// The stored form of an initial remote folder: trimmed, "/" in front of a
// non-empty text that lacks it.
std::string NormalizeBaseDir(const std::string& folder);

// "numConfTot" as a number; 0 when missing or not a number.
int FtpConfigCount();

struct TFtpConfig {
    std::string server = "ftp.example.com";
    std::string timeout = "30";
    std::string port = "21";
    std::string baseDir = "/";
    std::string user = "unknown";
    std::string www;
    std::string script;
    std::string scriptParams;
    bool useScript = false;
    bool savePass = false;
    bool passive = false;
    std::string name;  // "nomeConf"
};

// Configuration n, each value missing taking the default above.
TFtpConfig ReadFtpConfig(int index);
// Writes configuration n (server, folder and user in their stored forms).
// The password goes to the secret store while savePass is set; otherwise the
// stored one is removed. When the store cannot keep it, savePass is written
// as "0"; without a secret service the password is kept in memory for the
// rest of the run instead. A configuration filled in with a server and a
// user other than the defaults marks the publishing set-up as done ("wizOk"). Returns the savePass actually
// written.
bool WriteFtpConfig(int index, const TFtpConfig& config, const std::string& password);
// The password kept for configuration n: the stored one while savePass is
// set, else the one kept in memory for this run ("" when none).
std::string ReadFtpPassword(int index);

// ---- FTP settings files (INI text, section "ftp settings") -----------------
// The values of the section "ftp settings" of an INI text, keys in lower
// case; the first of a repeated key counts.
void ParseFtpSettings(std::string_view text, std::map<std::string, std::string>& values);
// The same of a file (its first megabyte). False when it cannot be read.
bool ReadFtpSettingsFile(const std::string& path, std::map<std::string, std::string>& values);
// The value of key, or def when absent.
std::string SettingsValue(const std::map<std::string, std::string>& values, const std::string& key,
                          const std::string& def);
// The settings text of a configuration: every key but the password.
std::string FtpSettingsText(const TFtpConfig& config);
// Written atomically; false when it could not be written.
bool WriteFtpSettingsFile(const std::string& path, const TFtpConfig& config);
// The default "www-url-label" of a settings file that names none.
inline constexpr const char* DefaultWwwLabel = "http://www.example.com/";

// Adds the file's configuration as configuration n = "numConfTot" and makes
// it the selected one; label receives its name. The file's password goes to
// the secret store (when "passwords" is "1" and the store can keep it).
// False when the file cannot be read (nothing is written then).
bool ImportFtpSettings(const std::string& path, std::string& label);

// ---- the set-up wizard's configuration ---------------------------------------
struct TWizardValues {
    std::string user, password, server, baseDir = "/", www = "http://", timeout = "60", port = "21";
};
// Makes the values configuration 0, the only one, selected in every mode, and
// sets "wizOk". The password is stored as WriteFtpConfig stores it.
void WriteWizardConfiguration(const TWizardValues& values);

// ---- publication texts -------------------------------------------------------
// The lower-case export prefix followed by "_ver.html".
std::string VersionFileName(const std::string& exportPrefix);
// A file of the site that a publication left on the server, as the version
// file records it: its name in the folder, its size and its SHA-256 (64
// lower-case hex digits). A re-publication sends it again only when the
// local file differs.
struct TPublishedFile {
    std::string name;
    std::int64_t size = 0;
    std::string sha256;
    bool operator==(const TPublishedFile&) const = default;
};
// The record of the local file at path under `name`; false when it cannot
// be read.
bool RecordLocalFile(const std::string& path, const std::string& name, TPublishedFile& record);
// What the folder holds of the objects of the hypertext (pages, images,
// files) that a publication left out although they changed: object id ->
// the version of the hypertext the folder's copy comes from (-1: the folder
// has none). Objects not named are as new as the file's version.
using THeldVersions = std::map<std::int32_t, std::int32_t>;
// The version file: six lines joined by CR LF, no final break; each file
// record is one comment line "<!--FILE=size sha256 name-->", each held
// version one line "<!--HELD=id version-->", both before the last line
// (readers that know only the version skip them). The hypertext is named
// without its folders.
std::string BuildVersionFile(const std::string& hypertextFile, std::int32_t version,
                             const std::vector<TPublishedFile>& files = {}, const THeldVersions& held = {});
// The number (digits only) after the first "<!--VER=" (up to "-->") that
// reads as one; -1 when no line gives one.
std::int32_t ParseServerVersion(std::string_view text);
// The file records of a version file; lines that are no valid record are
// skipped, and at most MaxPublishedFiles are read.
inline constexpr std::size_t MaxPublishedFiles = 64;
std::vector<TPublishedFile> ParsePublishedFiles(std::string_view text);
// The held versions of a version file; lines that are no valid record are
// skipped (the first record of an id counts).
THeldVersions ParseHeldVersions(std::string_view text);
// The likely web root of a hosting account whose root folder has the folders
// hasFolder answers for: "/public_html", "/www", ... then "/" + user, then
// "/var/www/html/" for a root holding "var"; "" when none is there.
std::string GuessWebRoot(const std::function<bool(const std::string& name)>& hasFolder, const std::string& user);

}  // namespace tavora
