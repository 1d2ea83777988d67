/*
 * Fills an Environment from variables, the password database and defaults, and keeps one
 * process-wide instance that callers get by reference and can change.
 */
#include "platform/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavora {

Environment Environment::FromSystem() {
    Environment e;
    if (const char* u = std::getenv("USER"); u && *u) {
        e.userName = u;
    } else if (const passwd* pw = getpwuid(getuid())) {
        e.userName = pw->pw_name;
    }
    if (const char* cp = std::getenv("TAVORA_CODEPAGE")) {
        // Text that is no number gives 0, fails the range test and leaves 1252.
        int v = std::atoi(cp);
        if (v >= 1250 && v <= 1258) e.codePage = v;
    }
    const char* tmp = std::getenv("TMPDIR");
    e.tempRoot = (tmp && *tmp) ? tmp : "/tmp";
    if (e.tempRoot.back() != '/') e.tempRoot += '/';
    return e;
}

Environment& CurrentEnvironment() {
    static Environment env = Environment::FromSystem();
    return env;
}

}  // namespace tavora
