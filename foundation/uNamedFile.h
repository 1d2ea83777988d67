// The one gate for reading a file that a document names: a link's target
// hypertext, the file of an auto-import link, a picture, a file to import.
// A document is outside input, and a name in it may point at a named pipe,
// a device or a descriptor under /proc, whose open or read waits for ever
// (or never ends): such a file is refused at once, with what it is, before
// anything waits on it.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

// Why `path` is not a regular file that can be read: "" when it is one,
// else the system's reason (it does not exist, it may not be read) or
// what the name points at instead ("Is a directory", "Is a named pipe,
// not a file", "Is a device, not a file", ...). Nothing is opened.
std::string NamedFileRefusal(const std::string& path);

// Opens `path` for reading when it is a regular file, without ever
// blocking on the open: the descriptor (close-on-exec, reads block as
// usual), or -1 with `reason` set as NamedFileRefusal says it. What the
// name points at is checked on the descriptor opened, so a name changed
// in between is caught too.
int OpenNamedFile(const std::string& path, std::string& reason);

// Reads a regular file whole, at most `limit` bytes (-1: no limit; a
// larger file is refused with a reason). False with `reason` set otherwise.
bool ReadNamedFile(const std::string& path, std::string& bytes, std::string& reason, std::int64_t limit = -1);

}  // namespace tavora
