#include "platform/foundation/URLResendGuard.h"

#include "platform/foundation/NSURLRequest.h"

bool URLResendGuard::mayResend(const NSURLRequest& request) {
    const std::string& method = request.HTTPMethod();
    if (method != "GET" && method != "HEAD" && method != "OPTIONS") return false;
    return !request.HTTPBody() && !request.HTTPBodyStream();
}

void URLResendGuard::arm(CURL* easy, bool freshConnection) {
    attempts_ = 0;
    refused_ = false;
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &URLResendGuard::onPrerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
}

int URLResendGuard::onPrerequest(void* selfPointer, char*, char*, int, int) {
    // Called once per attempt, on the connection the request is about to go
    // out on: a second call is the library resending.
    auto* self = static_cast<URLResendGuard*>(selfPointer);
    if (++self->attempts_ == 1) return CURL_PREREQFUNC_OK;
    self->refused_ = true;
    return CURL_PREREQFUNC_ABORT;
}
