#pragma once
// SecPolicy: what a trust evaluation checks beyond the chain itself.
//
// The basic X.509 policy checks only the chain (signatures, validity dates,
// a trusted anchor). The SSL policy also checks that the certificates may
// serve TLS (extended key usage, where present) and, for a non-empty host
// name, that the leaf names that host (DNS name, with a wildcard only in the
// leftmost label, or IP address). Policies are immutable.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class SecPolicy final : public NSObject {
public:
    static std::shared_ptr<SecPolicy> createBasicX509();
    static std::shared_ptr<SecPolicy> createSSL(bool server, std::string hostName);

    bool isSSL() const { return ssl_; }
    bool isServer() const { return server_; }
    const std::string& hostName() const { return hostName_; }

private:
    SecPolicy(bool ssl, bool server, std::string hostName)
        : ssl_(ssl), server_(server), hostName_(std::move(hostName)) {}

    bool ssl_ = false;
    bool server_ = false;
    std::string hostName_;
};
