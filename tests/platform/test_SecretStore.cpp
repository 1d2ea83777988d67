#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/SecretStore.h"

using namespace tavora;

// Without a desktop session bus no secret service can answer: the store says
// so with a reason the windows can show, and keeps nothing.
TEST(SecretStore, WithoutSessionBusNothingIsKept) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    SetSecretStore(nullptr);
    std::string reason;
    EXPECT_FALSE(SecretStore().Available(&reason));
    EXPECT_NE(reason.find("not saved"), std::string::npos);
    EXPECT_FALSE(SecretStore().Write("ftpnet\\0", "pw"));
    std::string secret = "x";
    EXPECT_FALSE(SecretStore().Read("ftpnet\\0", secret));
    EXPECT_TRUE(secret.empty());
    if (old) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}
