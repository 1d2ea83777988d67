// Reading a few values straight from another hypertext file, without loading
// that document: the export name and the title of one of its pages. The other
// file is outside input: every count and offset is checked against the file.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/uOKWheader.h"

namespace tavora {

// The registry key and value that keep the folder "cddrive:" stands for.
inline constexpr const char* CdDriveKey = "\\SOFTWARE\\KQ\\OndixRD\\";
inline constexpr const char* CdDriveValue = "cddrive";

// Asks the user for the CD folder (the application installs a folder dialog
// at start). False when cancelled or when no picker is installed.
using TCdFolderPicker = std::function<bool(const std::string& prompt, std::string& folder)>;
void SetCdFolderPicker(TCdFolderPicker picker);

// The work record of ReadHypertextTables: the open file and what was read.
struct THypertextTables {
    std::ifstream file;
    std::int64_t fileSize = 0;
    THypertextHeader header;
    // Per kind: offset of the first record in the record area, record size,
    // number of records.
    std::vector<std::int32_t> offsets, sizes, counts;
    std::int64_t recordStart = 0;   // first byte of the record area
    std::int64_t recordLength = 0;  // bytes of the record area
};

// Opens a file for the readers below: "\" read as "/", the exact name first,
// then the same name in another case in the same folder. False for a path
// that goes through ".." or names no file.
bool OpenHypertextFile(const std::string& path, THypertextTables& work);
// Reads the header and the kind table of the open file and checks that the
// kind table and the record area lie inside it. False for a file that is not
// a hypertext, of a newer version, or damaged.
bool ReadHypertextTables(THypertextTables& work);

// Export file name of a page of another hypertext ("" on any failure).
void OtherHypertextPageName(const std::string& file, std::int32_t page, const std::string& suffix, std::string& name);
std::string OtherHypertextPageName(const std::string& file, std::int32_t page, const std::string& suffix);
// Title of the page with that object id in another hypertext ("" on any failure).
void ReadPageTitleInFile(const std::string& file, std::int32_t id, std::string& title);
std::string ReadPageTitleInFile(const std::string& file, std::int32_t id);

}  // namespace tavora
