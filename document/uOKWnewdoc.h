// The header of a new document and the upgrade of a version-1 header.
#pragma once

#include <string>

#include "document/uOKWheader.h"
#include "platform/Environment.h"

namespace tavora {

// Zeroes the header and writes the values of a new, empty document: authors
// from the user name, pixels per inch from the screen.
void WriteNewHeaderDefaults(THypertextHeader& header, const Environment& env);

// Brings a version-1 header (last kind index above 7) up to what the current
// program expects; the version field stays 1 until the document is saved.
// The export prefix is made from the document's file name.
void UpgradeVersion1Header(THypertextHeader& header, const std::string& documentFileName);

}  // namespace tavora
