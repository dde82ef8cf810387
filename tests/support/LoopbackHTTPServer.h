#pragma once
// An HTTP/1.1 server on 127.0.0.1 for tests: it answers each path with a
// scripted reply and records every request it receives, in order. With a
// server identity (TestCertificateAuthority.h) it speaks TLS.
//
// The server listens from construction until stop() or destruction, on a
// port the system picks; each client connection gets a thread of its own and
// is kept alive between requests. Handlers run on those threads; requests()
// may be read from any thread. Paths without a reply get 404.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/HTTPHeaderFields.h"
#include "tests/support/TestCertificateAuthority.h"

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;    // without the query
    HTTPHeaderFields headers;
    std::string body;
};

struct ScriptedReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    // Send the body in chunks of this size with chunked transfer coding (0: Content-Length).
    std::size_t chunkSize = 0;
    // Announce the whole body but close the connection after this many bytes of it.
    std::optional<std::size_t> closeAfterBodyBytes{};
    // Announce the whole body, send this many bytes of it, then wait until the server stops.
    std::optional<std::size_t> holdAfterBodyBytes{};
    // Never answer; the connection is closed when the server stops.
    bool hold = false;
    // Record the request, then close its connection without a byte of reply:
    // every time, or only when an earlier request came on the same connection
    // (a kept-alive connection that the server dropped as the client reused it).
    enum class Drop { never, always, onReusedConnection };
    Drop closeWithoutReply = Drop::never;
    // Send this many filler bytes as the body, made as they are sent (`body`
    // is then ignored); announced with Content-Length unless chunkSize is set.
    std::size_t fillerBodyLength = 0;
};

class LoopbackHTTPServer {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    LoopbackHTTPServer();
    explicit LoopbackHTTPServer(const TestServerIdentity& identity);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>" ("https" with TLS).
    std::string URL(std::string_view path) const;

    // Answers requests for `path` (any method) by calling `handler`.
    void route(const std::string& path, Handler handler);
    // Answers requests for `path` with the same reply every time.
    void reply(const std::string& path, ScriptedReply reply);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Client connections accepted so far (a client reusing its connections opens few).
    std::size_t connectionCount() const;
    // Closes every connection and waits for the server's threads.
    void stop();

private:
    struct TLS;
    void start();
    void acceptLoop();
    void serve(int fd);
    ScriptedReply answer(const RecordedRequest& request);

    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::unique_ptr<TLS> tls_;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<bool> stopping_{false};
    std::map<std::string, Handler> routes_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> clientFds_;
    std::size_t connectionCount_ = 0;
    std::vector<std::thread> clientThreads_;
};
