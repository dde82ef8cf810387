#include "platform/foundation/URLLoadingGlobal.h"

#include <curl/curl.h>

#include <csignal>
#include <mutex>

#include "platform/security/SecCryptoProviders.h"

void URLLoadingGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Once set up, the transfer library and the TLS library under it stay
        // until the process has ended: curl_global_cleanup is never called and
        // the TLS library leaves out its exit handler, since a transfer may
        // still run on another thread while the process exits.
        SecInitCryptoLibrary();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A TLS write to a peer that has just closed raises SIGPIPE, which would
        // end the whole process; a closed connection must be an error instead.
        // Transfers run with CURLOPT_NOSIGNAL, so curl does not guard this itself.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}
