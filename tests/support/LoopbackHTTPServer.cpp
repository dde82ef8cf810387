/*
 * Runs a scripted HTTP/1.1 server, plain or TLS, for tests on a loopback port chosen by the
 * system. start binds the socket and launches an accept thread that polls the listening socket and
 * an eventfd. Each accepted connection gets its own thread running serve, which reads requests
 * with RequestReader, records them, looks up a handler by path under mutex_, and writes the reply
 * as the ScriptedReply options say. stop sets stopping_, wakes the accept thread through the
 * eventfd, shuts down the open client sockets and wakes held replies through released_, then joins
 * every thread. The routes, recorded requests, client descriptors, threads and connection count
 * are shared across threads under mutex_.
 */
#include "tests/support/LoopbackHTTPServer.h"

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

struct LoopbackHTTPServer::TLS {
    SSL_CTX* context = nullptr;
    // Frees the context when the server is destroyed; SSL_CTX_free accepts null for a plain
    // server.
    ~TLS() { SSL_CTX_free(context); }
};

namespace {

// One client connection, plain or TLS.
class Channel {
public:
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~Channel() {
        // Only the SSL object is freed here; serve closes the socket descriptor itself.
        if (ssl_) SSL_free(ssl_);
    }

    // Bytes read, 0 at the end or on failure.
    std::size_t read(char* buffer, std::size_t size) {
        if (ssl_) {
            // A TLS close, an error and an interruption all come back as 0, which ends the request
            // loop.
            int count = SSL_read(ssl_, buffer, static_cast<int>(size));
            return count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        ssize_t count;
        do {
            // Retries when a signal interrupts, so a stray signal is not taken for a hang-up.
            count = ::recv(fd_, buffer, size, 0);
        } while (count < 0 && errno == EINTR);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }

    bool write(std::string_view data) {
        // Writes may be partial, so the loop runs until the whole view is sent.
        while (!data.empty()) {
            if (ssl_) {
                int count = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
                if (count <= 0) return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            } else {
                // MSG_NOSIGNAL keeps a peer that hung up from raising SIGPIPE on this send.
                ssize_t count = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            }
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_;
};

// Reads a request from `channel`, keeping bytes that follow it in `pending`.
class RequestReader {
public:
    explicit RequestReader(Channel& channel) : channel_(channel) {}

    // False when the client went away before a whole request arrived.
    bool next(RecordedRequest& request, const std::function<void()>& sendContinue) {
        std::size_t end;
        // Reads until the blank line that ends the head; bytes past it stay in pending_ for the
        // body or the next request on this connection.
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return false;
        std::string head = pending_.substr(0, end);
        pending_.erase(0, end + 4);

        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        std::size_t first = requestLine.find(' ');
        std::size_t second = requestLine.find(' ', first + 1);
        // A request line without two spaces is treated like a hang-up and ends the connection.
        if (first == std::string::npos || second == std::string::npos) return false;
        request.method = requestLine.substr(0, first);
        request.target = requestLine.substr(first + 1, second - first - 1);
        // path drops the query string, so routes match on the path alone.
        request.path = request.target.substr(0, request.target.find('?'));
        std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            std::size_t next = head.find("\r\n", at);
            if (next == std::string::npos) next = head.size();
            std::string line = head.substr(at, next - at);
            at = next + 2;
            std::size_t colon = line.find(':');
            // Lines without a colon are skipped, and leading spaces and tabs are trimmed from each
            // value.
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            request.headers.add(line.substr(0, colon), value, ", ");
        }

        // The interim 100 Continue goes out before the body is read, because a client waiting for
        // it holds the body back.
        if (auto expect = request.headers.value("Expect"); expect && *expect == "100-continue") sendContinue();
        // A chunked body takes precedence over Content-Length when both are present.
        if (auto coding = request.headers.value("Transfer-Encoding"); coding && *coding == "chunked")
            return readChunked(request.body);
        if (auto length = request.headers.value("Content-Length"))
            return readExactly(std::stoul(*length), request.body);
        // Without either header, the request has no body.
        return true;
    }

private:
    bool fill() {
        char buffer[16384];
        std::size_t count = channel_.read(buffer, sizeof buffer);
        if (count == 0) return false;
        pending_.append(buffer, count);
        return true;
    }
    bool readExactly(std::size_t length, std::string& into) {
        while (pending_.size() < length)
            if (!fill()) return false;
        into.append(pending_, 0, length);
        pending_.erase(0, length);
        return true;
    }
    bool readLine(std::string& line) {
        std::size_t end;
        while ((end = pending_.find("\r\n")) == std::string::npos)
            if (!fill()) return false;
        line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return true;
    }
    bool readChunked(std::string& into) {
        for (;;) {
            std::string sizeLine;
            if (!readLine(sizeLine)) return false;
            // The size is hexadecimal, and parsing stops at the first character that is not a hex
            // digit: "1a;ext" gives 26 bytes.
            std::size_t size = std::stoul(sizeLine, nullptr, 16);
            if (size == 0) {
                std::string trailer;
                // Trailer lines are read and discarded up to the empty line that ends them.
                do {
                    if (!readLine(trailer)) return false;
                } while (!trailer.empty());
                return true;
            }
            if (!readExactly(size, into)) return false;
            std::string crlf;
            // Consumes the CRLF that follows each chunk's data.
            if (!readLine(crlf)) return false;
        }
    }

    Channel& channel_;
    std::string pending_;
};

std::string httpDate() {
    char text[64];
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Sends `length` bytes of filler, chunked or plain, a piece at a time; false
// when the client went away first.
bool sendFiller(Channel& channel, std::size_t length, bool chunked) {
    // For 150000 bytes the pieces are 65536, 65536 and 18928; when chunked, each piece gets a hex
    // size line such as "10000".
    const std::string piece(64 * 1024, 'x');
    for (std::size_t sent = 0; sent < length;) {
        const std::string_view part = std::string_view(piece).substr(0, std::min(piece.size(), length - sent));
        if (chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            if (!channel.write(size) || !channel.write(part) || !channel.write("\r\n")) return false;
        } else if (!channel.write(part)) {
            return false;
        }
        sent += part.size();
    }
    // A chunked body ends with the zero-size last chunk.
    return !chunked || channel.write("0\r\n\r\n");
}

bool hasField(const ScriptedReply& reply, std::string_view name) {
    // Used so a header the script already set is not sent a second time by serve.
    return std::any_of(reply.headers.begin(), reply.headers.end(),
                       [&](const auto& field) { return HTTPHeaderFields::sameName(field.first, name); });
}

}  // namespace

namespace {
// The server writes to clients that may hang up at any moment (a refused
// certificate, a cancelled transfer): that must not end the test process.
void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }
}  // namespace

LoopbackHTTPServer::LoopbackHTTPServer() {
    ignoreBrokenPipes();
    start();
}

LoopbackHTTPServer::LoopbackHTTPServer(const TestServerIdentity& identity) : tls_(std::make_unique<TLS>()) {
    ignoreBrokenPipes();
    tls_->context = SSL_CTX_new(TLS_server_method());
    BIO* chain = BIO_new_mem_buf(identity.certificateChainPEM.data(), static_cast<int>(identity.certificateChainPEM.size()));
    bool first = true;
    // The first certificate in the PEM chain becomes the leaf, and the rest are added as extra
    // chain certificates.
    while (X509* certificate = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr)) {
        if (first) {
            SSL_CTX_use_certificate(tls_->context, certificate);
            X509_free(certificate);
            first = false;
        } else {
            SSL_CTX_add_extra_chain_cert(tls_->context, certificate);  // takes the reference
        }
    }
    // Reading past the last certificate leaves an end-of-data error queued; clearing it keeps that
    // error from surfacing in a later OpenSSL call.
    ERR_clear_error();
    BIO_free(chain);
    BIO* keyText = BIO_new_mem_buf(identity.privateKeyPEM.data(), static_cast<int>(identity.privateKeyPEM.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr);
    BIO_free(keyText);
    // A key that is missing or does not fit throws from the constructor, before any thread is
    // started.
    if (!key || SSL_CTX_use_PrivateKey(tls_->context, key) != 1) throw std::runtime_error("bad test server identity");
    EVP_PKEY_free(key);
    start();
}

LoopbackHTTPServer::~LoopbackHTTPServer() { stop(); }

void LoopbackHTTPServer::start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 128) != 0)
        throw std::runtime_error("the loopback server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The eventfd is how stop wakes the accept thread out of its endless poll.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

std::string LoopbackHTTPServer::URL(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHTTPServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A later route for the same path replaces the earlier one.
    routes_[path] = std::move(handler);
}

void LoopbackHTTPServer::reply(const std::string& path, ScriptedReply reply) {
    // The reply is captured once, so every request on that path gets the same reply.
    route(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> LoopbackHTTPServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackHTTPServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t LoopbackHTTPServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connectionCount_;
}

void LoopbackHTTPServer::stop() {
    // exchange makes stop run once; the destructor calls it again after an explicit stop.
    if (stopping_.exchange(true)) return;
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // shutdown rather than close: it unblocks reads in the serving threads, while each thread
        // still closes its own descriptor.
        for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(clientThreads_);
    }
    // Wakes threads that wait on held replies; their predicate now sees stopping_.
    released_.notify_all();
    // Joined outside the lock, because serving threads take mutex_ on their way out.
    for (auto& thread : threads) thread.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void LoopbackHTTPServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A wake or a stop ends the loop before accepting.
        if (fds[1].revents || stopping_) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // Rechecked under the lock: a connection accepted just as stop begins is closed instead of
        // served.
        if (stopping_) {
            ::close(fd);
            return;
        }
        clientFds_.push_back(fd);
        ++connectionCount_;
        clientThreads_.emplace_back([this, fd] { serve(fd); });
    }
}

ScriptedReply LoopbackHTTPServer::answer(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, even one with no route, before its handler runs.
        requests_.push_back(request);
        auto found = routes_.find(request.path);
        if (found != routes_.end()) handler = found->second;
    }
    if (!handler) {
        ScriptedReply missing;
        missing.status = 404;
        missing.reason = "Not Found";
        missing.body = "no such path";
        return missing;
    }
    // The handler runs outside the lock, so it can call route or requests without deadlocking.
    return handler(request);
}

void LoopbackHTTPServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // A client that refused the certificate ends here.
            ERR_clear_error();
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    Channel channel(fd, ssl);
    RequestReader reader(channel);
    // reused is false only for the first request on a connection, which is what
    // Drop::onReusedConnection tests.
    for (bool reused = false;; reused = true) {
        RecordedRequest request;
        if (!reader.next(request, [&] { channel.write("HTTP/1.1 100 Continue\r\n\r\n"); })) break;
        ScriptedReply reply = answer(request);
        // Dropping closes the connection with nothing written.
        if (reply.closeWithoutReply == ScriptedReply::Drop::always ||
            (reply.closeWithoutReply == ScriptedReply::Drop::onReusedConnection && reused))
            break;
        if (reply.hold) {
            std::unique_lock lock(mutex_);
            // A held request gets no reply until stop, which then ends the connection.
            released_.wait(lock, [&] { return stopping_.load(); });
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        if (!hasField(reply, "Date")) head += "Date: " + httpDate() + "\r\n";
        // These replies carry no body, but their head still gets the headers below.
        bool noBody = request.method == "HEAD" || reply.status == 204 || reply.status == 304;
        if (reply.chunkSize > 0) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (!hasField(reply, "Content-Length")) {
            // A filler length takes precedence over the scripted body as the declared length.
            const std::size_t length = reply.fillerBodyLength > 0 ? reply.fillerBodyLength : reply.body.size();
            head += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        bool closing = reply.closeAfterBodyBytes.has_value();
        // closeAfterBodyBytes keeps the full declared length: a 1000-byte body with
        // closeAfterBodyBytes 100 declares 1000, sends 100 bytes, then closes.
        if (auto connection = request.headers.value("Connection"); connection && *connection == "close") closing = true;
        if (closing) head += "Connection: close\r\n";
        head += "\r\n";
        if (!channel.write(head)) break;
        if (!noBody && reply.fillerBodyLength > 0) {
            if (!sendFiller(channel, reply.fillerBodyLength, reply.chunkSize > 0)) break;
        } else if (!noBody) {
            std::string_view body = reply.body;
            if (reply.closeAfterBodyBytes) body = body.substr(0, std::min(body.size(), *reply.closeAfterBodyBytes));
            if (reply.holdAfterBodyBytes) body = body.substr(0, std::min(body.size(), *reply.holdAfterBodyBytes));
            bool written = true;
            // Chunks are written only for a body that is not cut short; a truncated body is
            // written in one piece.
            if (reply.chunkSize > 0 && !reply.closeAfterBodyBytes && !reply.holdAfterBodyBytes) {
                // 10 bytes with chunkSize 4 go as chunks sized 4, 4 and 2, then the zero chunk.
                for (std::size_t at = 0; at < body.size() && written; at += reply.chunkSize) {
                    std::string_view piece = body.substr(at, reply.chunkSize);
                    char size[32];
                    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                    written = channel.write(size) && channel.write(piece) && channel.write("\r\n");
                }
                written = written && channel.write("0\r\n\r\n");
            } else {
                written = channel.write(body);
            }
            if (!written) break;
        }
        if (reply.holdAfterBodyBytes) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return stopping_.load(); });
            break;
        }
        if (closing) break;
    }
    // For TLS, a close-notify is sent before the socket is closed.
    if (ssl) SSL_shutdown(ssl);
    {
        std::lock_guard lock(mutex_);
        // Removed under the lock, so stop no longer shuts down a descriptor that is about to be
        // closed and possibly reused.
        std::erase(clientFds_, fd);
    }
    ::close(fd);
}
