#pragma once
// KSKeychainUtils: one password per (service name, user name) pair, kept in
// the keychain as a generic-password item (label = service name, data = the
// password in UTF-8).
//
// Stateless; callable from any thread. Each call makes its keychain calls
// synchronously through the SecItem interface, so it uses whichever back end
// is installed (the Secret Service in the application, an in-memory store in
// unit tests). Failures surface only through the result and the optional
// error slot, in KSKeychainUtilsErrorDomain: a missing argument, an item
// without data, or the keychain's own status code unchanged. Nothing is
// logged, and passwords are never written anywhere but the keychain.

#include <memory>
#include <optional>
#include <string>

class NSError;

inline constexpr const char* KSKeychainUtilsErrorDomain = "KSKeychainUtilsErrorDomain";
// A required argument is missing (user name or service name; for a store also the password).
inline constexpr long KSKeychainUtilsMissingArgumentError = -2000;
// The item exists but yields no password data.
inline constexpr long KSKeychainUtilsNoPasswordDataError = -1999;

class KSKeychainUtils final {
public:
    KSKeychainUtils() = delete;

    // The stored password, or nullopt. A pair that was never stored gives
    // nullopt with the error slot cleared; so does stored data that is not UTF-8.
    static std::optional<std::string> getPasswordForUsername(const std::optional<std::string>& username,
                                                             const std::optional<std::string>& serviceName,
                                                             std::shared_ptr<NSError>* error = nullptr);
    // Adds the item, or, when one exists with another password and
    // `updateExisting` is set, replaces its password in place. The same
    // password, or another one without `updateExisting`, leaves the item as it
    // is and succeeds. An item that lost its data is deleted and added again.
    static bool storeUsername(const std::optional<std::string>& username,
                              const std::optional<std::string>& password,
                              const std::optional<std::string>& serviceName, bool updateExisting,
                              std::shared_ptr<NSError>* error = nullptr);
    // Deletes the item; a missing item is a failure (errSecItemNotFound).
    static bool deleteItemForUsername(const std::optional<std::string>& username,
                                      const std::optional<std::string>& serviceName,
                                      std::shared_ptr<NSError>* error = nullptr);
};
