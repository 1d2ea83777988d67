// Small builders the document tests share: a pinned environment and a way to
// add a registered object of a kind with a name.
#pragma once

#include <fstream>
#include <string>

#include <memory>

#include "document/uOKWoggetto.h"
#include "document/uOKWset.h"
#include "document/uOKWtesto.h"
#include "platform/Environment.h"

namespace tavora::testkit {

inline Environment TestEnv() {
    Environment env;
    env.userName = "tester";
    env.codePage = 1252;
    env.pixelsPerInch = 96;
    env.tempRoot = "/tmp/";
    return env;
}

// Made the way every factory makes objects: kind, hypertext, free defaults,
// in-use status, name, then registered in any slot.
template <typename T = TOKWoggetto>
T* Add(TOKWset& set, TOggettiHel kind, const std::string& name) {
    auto* object = new T;
    object->SetKind(kind);
    object->SetHypertext(&set);
    object->Release();
    object->InitNew();
    object->SetName(name);
    object->Register(-1);
    return object;
}

// A registered page whose text is `tagged` (a closing zero byte is added).
inline TOKWtesto* AddPage(TOKWset& set, const std::string& tagged) {
    auto* text = Add<TOKWtesto>(set, testoHtml, "Page");
    text->SetMainBlock(std::make_unique<TMemoryStream>(tagged + std::string(1, '\0')));
    return text;
}

// The resident size of the process in KB, from the kernel's own count; -1
// when it cannot be read.
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace tavora::testkit
