// The publishing windows as the main window reaches them: it does not
// include them; the program's start fills these functions.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tavora {

struct TPublishSeams {
    // Shows the FTP window modally in the mode (0 to 3); generic: the window
    // and its transfer page are captioned "FTP".
    std::function<void(int mode, bool generic, QWidget* parent)> RunFtpDialog;
    // Adds the configuration of an FTP settings file and selects it; label
    // receives its name. False when the file cannot be read.
    std::function<bool(const std::string& file, std::string& label)> ImportFtpSettings;
    // Shows the server-extension window modally: mode 0 publish, 1 get;
    // page 0 publish (or get), 1 change password, 2 settings.
    std::function<void(int mode, int page, QWidget* parent)> RunOndixDialog;
};

TPublishSeams& PublishSeams();

}  // namespace tavora
