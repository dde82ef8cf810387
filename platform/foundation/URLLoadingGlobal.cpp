#include "platform/foundation/URLLoadingGlobal.h"

#include <curl/curl.h>

#include <csignal>
#include <mutex>

void URLLoadingGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A TLS write to a peer that has just closed raises SIGPIPE, which would
        // end the whole process; a closed connection must be an error instead.
        // Transfers run with CURLOPT_NOSIGNAL, so curl does not guard this itself.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}
