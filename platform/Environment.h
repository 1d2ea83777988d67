// What the program asks of the machine it runs on, gathered in one place so
// tests can pin it: user name, ANSI code page, screen resolution, system
// colours and the temp root.
#pragma once

#include <cstdint>
#include <string>

namespace tavora {

struct Environment {
    std::string userName;                        // the login name, as the authors field of new documents takes it
    int codePage = 1252;                         // the user's ANSI code page (1250..1258)
    int pixelsPerInch = 96;                      // screen resolution
    std::uint32_t buttonHighlight = 0x00FFFFFF;  // system colours, 0x00BBGGRR
    std::uint32_t buttonShadow = 0x00A0A0A0;
    std::string tempRoot;  // system temp folder, with a trailing "/"

    // The machine's values: $USER or the password database, code page from
    // $TAVORA_CODEPAGE or 1252, temp root from $TMPDIR or "/tmp/".
    static Environment FromSystem();
};

// The environment everything uses unless given another; FromSystem() at first use.
Environment& CurrentEnvironment();

}  // namespace tavora
