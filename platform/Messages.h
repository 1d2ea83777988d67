// The one seam every message box and question of the program goes through.
//
// The application installs the Qt responder at start; tests install a
// scripted one that records each message and answers it, so nothing ever
// blocks on a real box. The texts are bytes in the user's code page, or
// UTF-8 where the request says so; the responder converts them where it
// shows them.
#pragma once

#include <string>

namespace tavora {

// Button codes the boxes answer with. They are the numbers callers have
// always compared against and stored, so they keep these values.
inline constexpr int idOK = 1;
inline constexpr int idCancel = 2;
inline constexpr int idYes = 6;
inline constexpr int idNo = 7;
inline constexpr int idAll = 8;

enum class MessageKind {
    Info,         // information icon, OK
    Warning,      // warning icon, OK
    Error,        // error icon, OK
    YesNo,        // question icon, Yes / No
    YesNoCancel,  // question icon, Yes / No / Cancel
    YesNoAll,     // information icon, Yes / No / All
    Plain,        // no icon, OK
};

struct MessageRequest {
    MessageKind kind = MessageKind::Plain;
    // Bytes in the user's code page. An empty caption on YesNoAll and Plain
    // means "the application's own title"; on the other kinds it stays empty.
    std::string caption;
    // Line breaks are CR characters or CR LF pairs.
    std::string text;
    // The button Enter presses: 0 for the kind's usual one (OK, Yes), or the
    // code of another of its buttons. A question whose Yes loses data names
    // No (or Cancel) here.
    int defaultButton = 0;
    // The caption and the text are UTF-8 instead: a message that names files
    // shows every letter of their names, whatever the code page holds.
    bool unicode = false;
    // A long list the text names only in part (every file an import left
    // out), shown on demand in a box the user can scroll and copy from; in
    // the same encoding as the text. Empty: none.
    std::string details{};
};

class IMessageResponder {
public:
    virtual ~IMessageResponder() = default;
    // Shows (or records) the message and returns the code of the button chosen.
    virtual int Answer(const MessageRequest& request) = 0;
};

// The answer given when nobody can be asked or the box was dismissed without
// a button: OK for the boxes that only inform, No for Yes/No and Yes/No/All,
// Cancel for Yes/No/Cancel. Never an answer that goes ahead with something.
int DefaultAnswer(MessageKind kind);

// Installs the responder every box goes through (not owned); nullptr restores
// the default, which writes the message to standard error and returns
// DefaultAnswer without waiting, so a program without a display never hangs.
void SetMessageResponder(IMessageResponder* responder);
IMessageResponder* CurrentMessageResponder();

}  // namespace tavora
