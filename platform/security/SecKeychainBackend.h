#pragma once
// SecKeychainBackend: the store behind the keychain's generic-password items.
//
// The SecItem calls (SecItem.h) check the caller's query dictionaries and
// then work through the back end that SecKeychainSetBackend() installed:
// the Secret Service (SecSecretServiceKeychainBackend) unless another was set,
// and an in-memory store (SecMemoryKeychainBackend) in unit tests.
//
// An item is identified by its service and account: no two items share both.
// Implementations are called from any thread, keep item data only in memory
// or in an encrypted store (never in a plain file) and never log it; they
// report every outcome as an OSStatus.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/security/SecBase.h"

struct SecGenericPassword {
    std::string service;
    std::string account;
    std::string label;
    NSData data;  // any bytes
};

// The items an operation concerns: each attribute that is given must be equal.
struct SecGenericPasswordQuery {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;

    bool matches(const SecGenericPassword& item) const;
};

// What an update changes; absent fields stay as they are.
struct SecGenericPasswordChanges {
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;
    std::optional<NSData> data;
};

class SecKeychainBackend {
public:
    virtual ~SecKeychainBackend() = default;

    // errSecDuplicateItem when an item with the same service and account exists.
    virtual OSStatus add(const SecGenericPassword& item) = 0;
    // The matching items, at most `limit` of them (0: all), with their data
    // only when `withData`; errSecItemNotFound when none matches.
    virtual OSStatus find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                          std::vector<SecGenericPassword>& found) = 0;
    // Changes every matching item; errSecItemNotFound when none matches,
    // errSecDuplicateItem (and nothing changed) when two items would end up
    // with the same service and account.
    virtual OSStatus update(const SecGenericPasswordQuery& query, const SecGenericPasswordChanges& changes) = 0;
    // Deletes every matching item; errSecItemNotFound when none matches.
    virtual OSStatus remove(const SecGenericPasswordQuery& query) = 0;
};

// Installs the back end for all later SecItem calls; nullptr restores the
// default (the Secret Service). Safe from any thread.
void SecKeychainSetBackend(std::shared_ptr<SecKeychainBackend> backend);
// The back end in use (created on first use when none was set).
std::shared_ptr<SecKeychainBackend> SecKeychainCopyBackend();

// Checks that applying `changes` to the items `matched` (a subset of `all`)
// leaves no two items with the same service and account; back ends share it.
bool SecGenericPasswordChangesKeepIdentitiesUnique(const std::vector<SecGenericPassword>& all,
                                                   const std::vector<bool>& matched,
                                                   const SecGenericPasswordChanges& changes);
