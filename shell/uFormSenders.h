// Forms submitted in preview and reader windows, sent by the program itself:
// a POST goes through the web sender, a mail through the mail sender (the
// e-mail settings asked for first when the user's address is still unset);
// addresses and text files go to the desktop as before.
#pragma once

#include <string>

#include "editor/widgets/uOKWbutton.h"

namespace tavora {

class TSenderFormSubmitter : public TDesktopFormSubmitter {
public:
    void Post(const std::string& url, const std::string& body) override;
    void SendMail(const std::string& to, const std::string& subject, const std::string& body, int codePage) override;
};

// Makes the program's submitter the one forms use (after the page object
// factory is installed, which sets the desktop's).
void InstallFormSenders();

}  // namespace tavora
