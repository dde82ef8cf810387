#pragma once
// A loopback collection endpoint for the analytics tests: an HTTP server on
// 127.0.0.1 that records every POST to "/collect" (decoded parameters and
// headers) and answers with scripted status codes (200 once the script is
// used up). Runs on its own thread from construction to destruction.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CollectedHit {
    std::map<std::string, std::string> parameters;
    std::string body;
    std::map<std::string, std::string> headers;
};

class CollectionServer {
public:
    // port 0 picks a free one.
    explicit CollectionServer(int port = 0);
    ~CollectionServer();

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string collectUrl() const { return baseUrl() + "/collect"; }

    // Statuses for the next requests, in order.
    void scriptStatuses(std::vector<int> statuses);
    std::vector<CollectedHit> hits() const;
    std::size_t requestCount() const;

    // A port on which nothing listens (connections are refused).
    static int unusedPort();

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<int> statuses_;
    std::vector<CollectedHit> hits_;
};
