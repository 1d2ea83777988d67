// Passwords the program keeps between runs go to the desktop's secret
// service, never into the option store. One entry per name (for example
// "ftpnet\0" for the first FTP configuration); the texts are bytes.
//
// When no secret service runs (no session bus, no keyring), nothing is kept:
// Available answers false with the reason, which the windows show beside
// their "Save password" box. Tests install TMemorySecretStore.
#pragma once

#include <map>
#include <string>

namespace tavora {

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // True when secrets can be kept; otherwise reason (when given) tells why.
    virtual bool Available(std::string* reason = nullptr) = 0;
    // True with secret set when an entry exists; false leaves secret empty.
    virtual bool Read(const std::string& name, std::string& secret) = 0;
    // True when the entry is stored.
    virtual bool Write(const std::string& name, const std::string& secret) = 0;
    // True when no entry of that name is left.
    virtual bool Remove(const std::string& name) = 0;
};

// The store every caller uses: the one installed, else the desktop's secret
// service under the service name "tavora".
ISecretStore& SecretStore();
// Installs a store (not owned); nullptr restores the desktop's.
void SetSecretStore(ISecretStore* store);

// A store in memory, for tests: Available answers `available` (and the
// reason "No secret service (test)" when false); with available false
// nothing is written.
class TMemorySecretStore : public ISecretStore {
public:
    bool available = true;
    std::map<std::string, std::string> entries;

    bool Available(std::string* reason = nullptr) override;
    bool Read(const std::string& name, std::string& secret) override;
    bool Write(const std::string& name, const std::string& secret) override;
    bool Remove(const std::string& name) override;
};

}  // namespace tavora
