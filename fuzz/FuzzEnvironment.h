// The pinned environment the converter fuzz targets build their hypertexts on.
#pragma once

#include "platform/Environment.h"

namespace tavora {

inline const Environment& FuzzEnvironment() {
    static const Environment env = [] {
        Environment e;
        e.codePage = 1252;
        e.pixelsPerInch = 96;
        e.tempRoot = "/tmp/";
        return e;
    }();
    return env;
}

}  // namespace tavora
