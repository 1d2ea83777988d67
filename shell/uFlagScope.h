// Gives one of the main window's state flags (Ready, UpdatingTools, ...) a
// value for the length of a scope and puts back the value it had on every way
// out, an exception included.
#pragma once

namespace tavora {

class TFlagScope {
public:
    TFlagScope(bool& flag, bool during) : flag_(flag), before_(flag) { flag = during; }
    ~TFlagScope() { flag_ = before_; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace tavora
