#pragma once
// Internal to URL loading: lets a transfer send its request once.
//
// libcurl sends a request again by itself, on another connection, when the
// reused connection it went out on closes before any byte of a reply, and it
// does so whatever the method: a POST that the server applied before dropping
// the connection would be applied twice, or more. Armed on a transfer handle,
// the guard refuses (in the library's pre-request callback) every attempt
// after the first, so the transfer ends instead and refusedResend() tells the
// owner why. The owner decides, as the platform did: a request that is safe to
// repeat (mayResend) is sent once more, on a fresh connection; any other fails
// with NSURLErrorNetworkConnectionLost and its caller decides. Connections
// are still reused for every request; only the library's silent resend goes.
//
// One guard per transfer handle, at a fixed address while the handle may call
// it; arm() before each transfer. Used on the thread that runs the transfer.

#include <curl/curl.h>

class NSURLRequest;

class URLResendGuard {
public:
    // GET, HEAD and OPTIONS without a body: sending them twice changes nothing.
    static bool mayResend(const NSURLRequest& request);

    // Watches the next transfer of `easy`; on a fresh connection when asked.
    void arm(CURL* easy, bool freshConnection);
    // Whether the library tried to send the request again and was refused.
    bool refusedResend() const { return refused_; }

private:
    static int onPrerequest(void* self, char* serverAddress, char* localAddress, int serverPort, int localPort);

    unsigned attempts_ = 0;
    bool refused_ = false;
};
