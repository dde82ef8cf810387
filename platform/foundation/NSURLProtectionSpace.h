#pragma once
// NSURLProtectionSpace: what an authentication challenge is about: the
// server (host, port, protocol), the realm and the authentication method. A
// server-trust space (NSURLAuthenticationMethodServerTrust) also carries the
// trust built from the certificate chain the server presented during the TLS
// handshake, for the host name of the request.
//
// Immutable; shared freely across threads.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class SecTrust;

inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* NSURLAuthenticationMethodClientCertificate = "NSURLAuthenticationMethodClientCertificate";

class NSURLProtectionSpace final : public NSObject {
public:
    NSURLProtectionSpace(std::string host, int port, std::string protocol, std::optional<std::string> realm,
                         std::string authenticationMethod, std::shared_ptr<SecTrust> serverTrust = nullptr);

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    // "http" or "https".
    const std::string& protocol() const { return protocol_; }
    const std::optional<std::string>& realm() const { return realm_; }
    const std::string& authenticationMethod() const { return authenticationMethod_; }
    // Only for NSURLAuthenticationMethodServerTrust; nullptr otherwise.
    const std::shared_ptr<SecTrust>& serverTrust() const { return serverTrust_; }
    bool receivesCredentialSecurely() const { return protocol_ == "https"; }

    std::string description() const override;

private:
    std::string host_;
    int port_ = 0;
    std::string protocol_;
    std::optional<std::string> realm_;
    std::string authenticationMethod_;
    std::shared_ptr<SecTrust> serverTrust_;
};
