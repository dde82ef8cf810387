#pragma once
// Internal to URL loading: the transfer library's multi handle of one run
// loop. Every connection scheduled in that loop runs its transfers here: the
// sockets are file sources of the loop and the library's timeouts are timers
// of the loop, in every mode a connection of the loop asked for. Idle server
// connections stay open for reuse, and finished transfer handles are kept
// for the next transfer, as long as the loop lives.
//
// Everything but forRunLoop runs on the loop's thread. Clients hear, outside
// the library, when their transfer ended, when a delivery they asked for
// from inside the library may run, and when they went idle for too long.
// Handles may be added and removed at any time except inside the library
// (isInsideLibrary()), where removal must wait for deliverAfterAction.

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
    // The delivery asked for with deliverAfterAction may run now.
    virtual void deliverPending() = 0;
    // The MonotonicClock time after which the client counts as idle.
    virtual double idleDeadline() const = 0;
    virtual void idleTimeoutPassed() = 0;
};

class URLTransferMulti : public std::enable_shared_from_this<URLTransferMulti> {
public:
    // The multi handle of `loop`, made on first use (any thread).
    static std::shared_ptr<URLTransferMulti> forRunLoop(const std::shared_ptr<NSRunLoop>& loop);

    explicit URLTransferMulti(std::weak_ptr<NSRunLoop> loop);
    ~URLTransferMulti();
    URLTransferMulti(const URLTransferMulti&) = delete;
    URLTransferMulti& operator=(const URLTransferMulti&) = delete;

    // Serves the sockets and the timeouts in these modes too.
    void addModes(const std::vector<std::string>& modes);

    // A handle for a new transfer (reset), and back when the transfer is over.
    CURL* takeHandle();
    void returnHandle(CURL* easy);
    // Clears every option of a handle for its next transfer, dropping what a
    // plain reset would keep (the cookie file list, the share).
    static void resetHandle(CURL* easy);
    static void discardHandle(CURL* easy);

    // Starts the transfer at once (its first steps may run inside this call).
    void addTransfer(CURL* easy, const std::shared_ptr<URLTransferClient>& client);
    void removeTransfer(CURL* easy);
    bool isInsideLibrary() const { return depth_ > 0; }
    // Calls client->deliverPending() once the library has returned.
    void deliverAfterAction(const std::shared_ptr<URLTransferClient>& client);

    // Checks client->idleDeadline() from time to time until unwatched.
    void watchIdle(const std::shared_ptr<URLTransferClient>& client);
    void unwatchIdle(const URLTransferClient* client);

private:
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t socket, int what);
    void scheduleTimeout(long timeoutMs);
    void act(curl_socket_t socket, int events);
    void collectFinished();
    void scheduleIdleCheck(double deadline);
    void checkIdle();

    CURLM* multi_ = nullptr;
    std::weak_ptr<NSRunLoop> loop_;
    std::vector<std::string> modes_;
    std::map<curl_socket_t, std::shared_ptr<RunLoopFileSource>> sockets_;
    std::map<curl_socket_t, int> socketInterest_;
    std::map<CURL*, std::weak_ptr<URLTransferClient>> transfers_;
    std::vector<std::weak_ptr<URLTransferClient>> deliveries_;
    std::vector<CURL*> spareHandles_;
    std::shared_ptr<NSTimer> timer_;
    bool timeoutDue_ = false;
    bool kickPosted_ = false;
    std::map<const URLTransferClient*, std::weak_ptr<URLTransferClient>> idleWatch_;
    std::shared_ptr<NSTimer> idleTimer_;
    double idleCheckAt_ = 0;
    int depth_ = 0;
};
