// The form button of a page (object kind bottoneCGI): a text button drawn
// by an inner push button or a picture button. In preview a click collects
// its form's fields and sends them by the form start's method, or resets or
// clears the fields; a button can also carry a link.
#pragma once

#include <string>

#include "editor/uOKWform.h"
#include "editor/widgets/uOKWvisu.h"

class QPushButton;

namespace tavora {

class TZadButton : public TZadVisual {
    Q_OBJECT
public:
    explicit TZadButton(TOKWpage* page);
    const char* ClassName() const override { return "TZadButton"; }

    void LoadObject() override;
    void RefreshFromObject() override;
    void SetAvailableWidth(std::int32_t width) override;
    bool IsOpaque() const override;
    void BeforeBoundsChange() override;
    void AfterBoundsChange() override;
    void DblClick() override;
    void Activate() override { FormAction(); }

    bool IsTextButton() const;
    void FollowLink();
    // Runs the button: in preview or when locked its link first, then by
    // type: submit (collects; sends only in preview), reset, clear.
    void FormAction();
    // The text a submit would send now; empty without a form start before
    // the button. unmapped (when given) counts the typed characters that go
    // as "?".
    std::string CollectedText(std::uint8_t& method, std::string& action, int* unmapped = nullptr) const;

    QPushButton* Inner() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button_;
};

// What a form submission in preview goes through on the desktop: addresses
// open with the default browser or mail program, a saved text file goes
// through a save dialog. POST and e-mail need the senders of the
// publishing layer and say so until it installs its own submitter.
class TDesktopFormSubmitter : public IFormSubmitter {
public:
    bool OpenUrl(const std::string& url) override;
    void Post(const std::string& url, const std::string& body) override;
    void SendMail(const std::string& to, const std::string& subject, const std::string& body, int codePage) override;
    bool SaveText(const std::string& title, const std::string& text) override;
};

}  // namespace tavora
