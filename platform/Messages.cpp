#include "platform/Messages.h"

#include <cstdio>

namespace tavora {

namespace {

class StderrResponder : public IMessageResponder {
public:
    int Answer(const MessageRequest& r) override {
        std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.text.c_str());
        return DefaultAnswer(r.kind);
    }
};

StderrResponder defaultResponder;
IMessageResponder* current = &defaultResponder;

}  // namespace

int DefaultAnswer(MessageKind kind) {
    switch (kind) {
        case MessageKind::YesNo:
        case MessageKind::YesNoAll: return idNo;
        case MessageKind::YesNoCancel: return idCancel;
        case MessageKind::Info:
        case MessageKind::Warning:
        case MessageKind::Error:
        case MessageKind::Plain: break;
    }
    return idOK;
}

void SetMessageResponder(IMessageResponder* responder) { current = responder ? responder : &defaultResponder; }

IMessageResponder* CurrentMessageResponder() { return current; }

}  // namespace tavora
