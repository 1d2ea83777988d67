// The publishing windows as the main window reaches them: it does not
// include them; the program's start fills these functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/uFtpConfig.h"

class QWidget;

namespace tavora {

class TOKWoggetto;
enum class TOndixMode : std::uint8_t;

struct TPublishSeams {
    // Shows the FTP window modally in the mode; generic: the window and its
    // transfer page are captioned "FTP".
    std::function<void(TFtpMode mode, bool generic, QWidget* parent)> RunFtpDialog;
    // Adds the configuration of an FTP settings file and selects it; label
    // receives its name. False when the file cannot be read.
    std::function<bool(const std::string& file, std::string& label)> ImportFtpSettings;
    // Shows the FTP window modally to publish what was exported (the whole
    // hypertext or the current page): files are the objects whose data files
    // the pages need, written the pages written (empty: every page).
    std::function<void(TFtpMode mode, const std::vector<TOKWoggetto*>& files, const std::vector<TOKWoggetto*>& written,
                       QWidget* parent)>
        RunFtpPublishing;
    // The set-up wizard before the first FTP publication; true when it was
    // confirmed (it has then written the first configuration and "wizOk").
    std::function<bool(QWidget* parent)> RunFtpWizard;
    // Shows the server-extension window modally in the mode, on page 0
    // publish (or get), 1 change password, 2 settings.
    std::function<void(TOndixMode mode, int page, QWidget* parent)> RunOndixDialog;
};

TPublishSeams& PublishSeams();

}  // namespace tavora
