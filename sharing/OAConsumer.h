#pragma once
// The application's OAuth identity at a service: consumer key and secret.
// The secret signs requests and is never written to a log. Accessors are
// locked, so the pair may be read from any thread.
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/NSObject.h"

class OAConsumer final : public NSObject {
public:
    OAConsumer(std::string key, std::string secret) : key_(std::move(key)), secret_(std::move(secret)) {}

    std::string key() const;
    void setKey(std::string key);
    std::string secret() const;
    void setSecret(std::string secret);
    // Names the key only.
    std::string description() const override;

private:
    mutable std::mutex mutex_;
    std::string key_;
    std::string secret_;
};
