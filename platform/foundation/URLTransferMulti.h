#pragma once
// Internal to URL loading: the transfer library's multi handle of one run
// loop. Every connection scheduled in that loop runs its transfers here: the
// sockets are file sources of the loop and the library's timeout is a timer
// of the loop, in every mode a connection of the loop asked for. Idle
// connections stay open for reuse as long as the loop lives.
//
// Everything but forRunLoop runs on the loop's thread. A transfer's handle
// carries its client (CURLOPT_PRIVATE), which hears when the transfer ended;
// handles may be added and removed at any time except inside the library
// (isInsideLibrary()), where the caller must defer the removal.

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class NSRunLoop;
class NSTimer;
class RunLoopFileSource;

class URLTransferClient {
public:
    virtual ~URLTransferClient() = default;
    // The transfer of `easy` ended with `result`; it is still in the multi
    // handle, and the client removes it.
    virtual void transferDidComplete(CURL* easy, CURLcode result) = 0;
};

class URLTransferMulti : public std::enable_shared_from_this<URLTransferMulti> {
public:
    // The multi handle of `loop`, made on first use (any thread).
    static std::shared_ptr<URLTransferMulti> forRunLoop(const std::shared_ptr<NSRunLoop>& loop);

    explicit URLTransferMulti(std::weak_ptr<NSRunLoop> loop);
    ~URLTransferMulti();
    URLTransferMulti(const URLTransferMulti&) = delete;
    URLTransferMulti& operator=(const URLTransferMulti&) = delete;

    // Serves the sockets and the timeout in these modes too.
    void addModes(const std::vector<std::string>& modes);
    // `easy` must carry its URLTransferClient* as CURLOPT_PRIVATE.
    void addTransfer(CURL* easy);
    void removeTransfer(CURL* easy);
    bool isInsideLibrary() const { return depth_ > 0; }

private:
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t socket, int what);
    void scheduleTimeout(long timeoutMs);
    void act(curl_socket_t socket, int events);
    void collectFinished();

    CURLM* multi_ = nullptr;
    std::weak_ptr<NSRunLoop> loop_;
    std::vector<std::string> modes_;
    std::map<curl_socket_t, std::shared_ptr<RunLoopFileSource>> sockets_;
    std::map<curl_socket_t, int> socketInterest_;
    std::shared_ptr<NSTimer> timer_;
    int depth_ = 0;
};
