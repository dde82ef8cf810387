/*
 * Stores the constructor's arguments as given and formats them for logging; description() lists
 * host, protocol (shown as Server), authentication method, realm and port, printing "(null)" for a
 * space with no realm.
 */
#include "platform/foundation/NSURLProtectionSpace.h"

#include <fmt/format.h>

// serverTrust defaults to nullptr in the header, so only server-trust spaces pass one.
NSURLProtectionSpace::NSURLProtectionSpace(std::string host, int port, std::string protocol,
                                           std::optional<std::string> realm, std::string authenticationMethod,
                                           std::shared_ptr<SecTrust> serverTrust)
    : host_(std::move(host)),
      port_(port),
      protocol_(std::move(protocol)),
      realm_(std::move(realm)),
      authenticationMethod_(std::move(authenticationMethod)),
      serverTrust_(std::move(serverTrust)) {}

std::string NSURLProtectionSpace::description() const {
    return fmt::format("<{}: {}>: Host:{}, Server:{}, Auth-Scheme:{}, Realm:{}, Port:{}", className(),
                       static_cast<const void*>(this), host_, protocol_, authenticationMethod_,
                       realm_.value_or("(null)"), port_);
}
