#pragma once
// SecSecretServiceKeychainBackend: generic-password items in the desktop's
// Secret Service (the user's keyring), reached over the D-Bus session bus.
//
// Items are stored in the default collection under a schema of our own (its
// name can be chosen, so tests keep apart from the application's items), with
// "service" and "account" as attributes, the label as the item's label and
// the data as a binary secret, so any bytes round-trip exactly. The keyring
// encrypts what it stores; nothing goes to a plain file and nothing is logged.
//
// Calls are synchronous D-Bus round trips, serialised by one lock so that the
// duplicate check of add() and the store cannot interleave within the process.
// Without a session bus or a Secret Service the calls answer
// errSecNotAvailable; a locked keyring that cannot be unlocked without asking
// the user answers errSecInteractionNotAllowed.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/security/SecKeychainBackend.h"

class SecSecretServiceKeychainBackend final : public SecKeychainBackend {
public:
    static constexpr const char* defaultSchemaName = "com.quindara.keychain.GenericPassword";

    explicit SecSecretServiceKeychainBackend(std::string schemaName = defaultSchemaName);
    ~SecSecretServiceKeychainBackend() override;

    OSStatus add(const SecGenericPassword& item) override;
    OSStatus find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                  std::vector<SecGenericPassword>& found) override;
    OSStatus update(const SecGenericPasswordQuery& query, const SecGenericPasswordChanges& changes) override;
    OSStatus remove(const SecGenericPasswordQuery& query) override;

private:
    struct Store;

    std::mutex mutex_;
    std::unique_ptr<Store> store_;
};
