/*
 * Runs a loopback HTTP test endpoint on a background thread. A POST to "/collect" is recorded as a
 * hit (raw body, decoded form parameters, headers) and answered with the next scripted status, or
 * 200 once none are left. "/moved" answers with a redirect to "/collect". The handler thread and
 * test-thread readers share the status queue and hit list under one mutex. The constructor binds,
 * starts the listen thread and waits for the loop to run; the destructor stops and joins it.
 */
#include "tests/analytics/CollectionServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "analytics/MTStringUtil.h"

CollectionServer::CollectionServer(int port) {
    server_.Post("/collect", [this](const httplib::Request& request, httplib::Response& response) {
        CollectedHit hit;
        hit.body = request.body;
        // Hits are posted form-encoded, so the body is decoded as a query string.
        hit.parameters = MTStringUtil::decodeParametersFromQuery(request.body);
        for (const auto& [name, value] : request.headers) hit.headers[name] = value;
        int status = 200;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Each request takes the front status in arrival order. For example, with a script of
            // {503, 200}, the first request gets 503, the second 200 and every later one 200.
            if (!statuses_.empty()) {
                status = statuses_.front();
                statuses_.pop_front();
            }
            // A hit is recorded whatever status it is answered with, so requestCount includes
            // retries of failed sends.
            hits_.push_back(std::move(hit));
        }
        response.status = status;
        response.set_content("", "text/plain");
    });
    server_.Post("/moved", [](const httplib::Request&, httplib::Response& response) {
        // A 307 keeps the POST method and body, so a client that follows it posts the same hit
        // again to "/collect".
        response.status = 307;
        response.set_header("Location", "/collect");
    });
    // One request per connection: an idle kept-alive connection would hold up
    // stopping the server until its wait ran out.
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(1);
    server_.set_read_timeout(1, 0);
    // With port 0, bind_to_any_port returns the port it chose. If a fixed port cannot be bound,
    // port_ is -1, which is why callers compare port() with the port they asked for.
    if (port == 0) port_ = server_.bind_to_any_port("127.0.0.1");
    else port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is lost on a server that has not started its loop yet, so wait for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// Stopping before joining ends the listen loop; otherwise join would wait on it.
CollectionServer::~CollectionServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void CollectionServer::scriptStatuses(std::vector<int> statuses) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any statuses left from an earlier script are discarded, not appended to.
    statuses_.assign(statuses.begin(), statuses.end());
}

std::vector<CollectedHit> CollectionServer::hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while the server thread keeps
    // appending.
    return hits_;
}

std::size_t CollectionServer::requestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_.size();
}

// Binds a loopback socket to port 0 so the system assigns a port, reads that port back, then
// closes the socket. Nothing listens on the port afterwards, so connections to it are refused
// until a server binds it, as CollectionServer(port) later does.
int CollectionServer::unusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
