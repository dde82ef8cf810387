#pragma once
// NSHTTPCookie: one cookie as the shared cookie store keeps it.
//
// Immutable value object; shared freely across threads.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class NSHTTPCookie final : public NSObject {
public:
    struct Properties {
        std::string name;
        std::string value;
        // A domain starting with "." also matches its subdomains.
        std::string domain;
        std::string path = "/";
        // nullopt for a cookie that ends with the session.
        std::optional<NSDate> expiresDate;
        bool secure = false;
        bool HTTPOnly = false;
    };

    explicit NSHTTPCookie(Properties properties) : properties_(std::move(properties)) {}

    const std::string& name() const { return properties_.name; }
    const std::string& value() const { return properties_.value; }
    const std::string& domain() const { return properties_.domain; }
    const std::string& path() const { return properties_.path; }
    const std::optional<NSDate>& expiresDate() const { return properties_.expiresDate; }
    bool isSecure() const { return properties_.secure; }
    bool isHTTPOnly() const { return properties_.HTTPOnly; }
    bool isSessionOnly() const { return !properties_.expiresDate.has_value(); }
    const Properties& properties() const { return properties_; }

    std::string description() const override;

private:
    Properties properties_;
};
