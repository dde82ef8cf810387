#pragma once
// The user's profile as the site server keeps it: e-mail address, user name,
// a new password (set only by the screens, for a change or a registration;
// never read from the server), and two wishes: e-mail from the site and
// public favourites. Also the e-mail address check used before a profile
// change or a registration.
//
// Each property is read and written whole under the profile's own lock, so a
// profile may be read from one thread while another sets it. description()
// never shows the password, so a profile can be logged safely.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class QDProfile final : public NSObject {
public:
    QDProfile() = default;

    std::optional<std::string> email() const;
    void setEmail(std::optional<std::string> email);
    std::optional<std::string> username() const;
    void setUsername(std::optional<std::string> username);
    // In clear, only between the screen that takes it and the request that
    // seals it.
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> password);
    bool emailMe() const;
    void setEmailMe(bool emailMe);
    bool publicFavorites() const;
    void setPublicFavorites(bool publicFavorites);

    // Whether the whole text is an e-mail address by the RFC 5322 rules (dot-atom
    // or quoted local part; a dotted domain name or a bracketed address literal),
    // ignoring case. No address is not valid.
    static bool isValidEmailAddress(const std::optional<std::string>& address);

    // "<QDProfile email='...' username='...' password='...' emailMe='0|1'
    // publicFavorites='0|1' />", the password shown only as "<hidden>" (or
    // "(null)" when there is none).
    std::string description() const override;

private:
    mutable std::mutex lock_;
    std::optional<std::string> email_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    bool emailMe_ = false;
    bool publicFavorites_ = false;
};

using QDProfilePtr = std::shared_ptr<QDProfile>;
