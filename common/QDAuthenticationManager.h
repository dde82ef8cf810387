#pragma once
// The user's login, kept across launches: the user name in the user
// defaults under "vantlerUsername", the password in the keychain under the
// service "vantler" (never anywhere else). Logging in or out hands the
// credentials to the API client and the user name to the crash reporter,
// empties the shared URL cache (replies of one user must not answer the
// next) and posts "AuthenticationChanged" with the manager as object, even
// when nothing changed.
//
// Whether someone is logged in is read afresh from the defaults and the
// keychain on every call, so a password removed outside the application
// logs the user out without a notification. Making a manager restores a
// stored login into the API client and the crash reporter silently; the API
// client must exist first. Main thread; the notification is posted
// synchronously. Keychain failures are not reported.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class NSError;

inline constexpr const char* QDAuthenticationChangedNotification = "AuthenticationChanged";
inline constexpr const char* QDUsernameDefaultsKey = "vantlerUsername";
inline constexpr const char* QDKeychainServiceName = "vantler";

class QDAuthenticationManager final : public NSObject {
public:
    using Valid = std::function<void(bool valid)>;
    using Failure = std::function<void(const std::shared_ptr<NSError>& error)>;

    // The one manager of the application, made (and the login restored) on first use.
    static std::shared_ptr<QDAuthenticationManager> sharedInstance();

    // Restores a stored login (see above) and becomes the source of the
    // model's login state. The application uses sharedInstance(); a new
    // manager over the same home folder behaves as after a restart.
    QDAuthenticationManager();

    // True when a non-empty user name is stored and the keychain holds a
    // password for it.
    bool hasCredentials() const;
    // The stored user name, without asking the keychain.
    std::optional<std::string> username() const;

    // Asks the server whether the pair is valid, storing nothing; the answer
    // or the failure comes on the main queue.
    void testUsername(const std::string& username, const std::string& password, Valid success, Failure failure);

    // Keeps the login (see above); a missing name or password logs out instead.
    void loginUsername(const std::optional<std::string>& username, const std::optional<std::string>& password);
    // Forgets the login everywhere it was handed.
    void logout();
};
