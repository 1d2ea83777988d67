// Small helpers the file browser controls share (not for other units).
#pragma once

#include <QIcon>
#include <QString>
#include <string>

namespace tavora::flview {

std::string Native(const std::string& path);  // "\" read as "/"
std::string WithSlash(std::string path);      // "" stays ""
std::string WithoutSlash(std::string path);   // "/" stays "/"
bool IsDir(const std::string& path);
bool EntryExists(const std::string& path);  // any kind of entry, links not followed
QIcon IconOf(int index);                    // an index of the desktop icon list

// The hourglass while the controls read folders.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_ = false;
};

}  // namespace tavora::flview
