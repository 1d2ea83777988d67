// A private option store and the fake secret store for the publishing tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/uRegOptions.h"
#include "platform/RegistryStore.h"
#include "platform/SecretStore.h"

namespace tavora::testkit {

class PublishStores {
public:
    PublishStores() {
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("tavora-publish-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ::setenv("TAVORA_CONFIG_DIR", (dir / "config").c_str(), 1);
        ReopenOptionStore();
        SetSecretStore(&secrets);
    }
    ~PublishStores() {
        SetSecretStore(nullptr);
        ReopenOptionStore();
        ::unsetenv("TAVORA_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The option store's file as it is on disk.
    std::string OptionFile() const {
        std::ifstream in(OptionStore().FilePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    TMemorySecretStore secrets;
};

}  // namespace tavora::testkit
