#pragma once
// SNRequestConnectionRetryManager: what a connection does after all its
// handlers have run, for the requests whose error behaviours held their
// handler back: first show the alert message (when one was stored), then
// send the queued requests again on a new connection (state Retry), hand
// them their first outcome (state Abort), or repair the session and then
// send them again (state Repair). One manager per completion of a
// connection; main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"

class SNRequestConnection;
class SNRequestMetadata;
class SNSession;

class SNRequestConnectionRetryManager final : public NSObject {
public:
    enum State { Retry = 0, AbortRetries = 1, RepairSession = 2 };

    explicit SNRequestConnectionRetryManager(const std::shared_ptr<SNRequestConnection>& connection)
        : requestConnection_(connection) {}

    void addRequestMetadata(const std::shared_ptr<SNRequestMetadata>& metadata) { requestMetadatas_.push_back(metadata); }
    void performRetries();
    void repairSuccess();
    void repairFailed();

    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    const std::shared_ptr<SNSession>& sessionToReconnect() const { return sessionToReconnect_; }
    void setSessionToReconnect(std::shared_ptr<SNSession> session) { sessionToReconnect_ = std::move(session); }
    const std::optional<std::string>& alertMessage() const { return alertMessage_; }
    void setAlertMessage(std::optional<std::string> message) { alertMessage_ = std::move(message); }
    const std::vector<std::shared_ptr<SNRequestMetadata>>& requestMetadatas() const { return requestMetadatas_; }

private:
    std::weak_ptr<SNRequestConnection> requestConnection_;
    State state_ = Retry;
    std::shared_ptr<SNSession> sessionToReconnect_;
    std::optional<std::string> alertMessage_;
    std::vector<std::shared_ptr<SNRequestMetadata>> requestMetadatas_;
};
