#include "platform/security/SecPolicy.h"

// The basic policy has no SSL or server flag and an empty host name. The SSL policy keeps the host
// name it is given.
std::shared_ptr<SecPolicy> SecPolicy::createBasicX509() {
    return std::shared_ptr<SecPolicy>(new SecPolicy(false, false, {}));
}

std::shared_ptr<SecPolicy> SecPolicy::createSSL(bool server, std::string hostName) {
    return std::shared_ptr<SecPolicy>(new SecPolicy(true, server, std::move(hostName)));
}
