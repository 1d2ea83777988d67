// What a publishing client needs of the transfer bar that shows it: to be
// told when a request starts and when it ends. The FTP wrapper and the
// server-extension client report the same way; tests give a counting bar.
#pragma once

namespace tavora {

// What a request stopped by the user's Stop leaves in the status lines.
inline constexpr const char* InterruptedByUser = "Interrupted by user";

class ITransferBar {
public:
    virtual ~ITransferBar() = default;
    virtual void ShowBusy() = 0;
    virtual void HideBusy() = 0;
};

}  // namespace tavora
