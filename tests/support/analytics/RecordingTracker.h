#pragma once
// A tracker for tests of code that reports to analytics: it records the
// screen views, events and exception reports it is sent, in order, and
// accepts and ignores every other call. Any thread may send and read.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/MTTracker.h"

// One event as it was sent.
struct TrackedEvent {
    std::string category;
    std::string action;
    std::optional<std::string> label;
    Value value;
};

class RecordingTracker final : public MTTracker {
public:
    std::vector<std::string> views() const;
    std::vector<TrackedEvent> events() const;
    // One text per report: a description as given, an exception's name or an
    // error's "<domain> <code>"; "(no error)" for a report without one, and
    // "fatal: " before a fatal report's text.
    std::vector<std::string> exceptions() const;

    bool sendView() override { return true; }
    bool sendView(const MTValue& screen) override;
    bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                               const Value& value) override;
    bool sendTransaction(const MTTransaction&) override { return true; }
    bool sendExceptionWithDescription(bool isFatal, const std::string& description) override;
    bool sendExceptionWithNSException(bool isFatal, const NSException& exception) override;
    bool sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) override;
    bool sendTimingWithCategory(const MTValue&, double, const MTValue&, const MTValue&) override { return true; }
    bool sendSocial(const MTValue&, const MTValue&, const MTValue&) override { return true; }
    bool send(const std::string&, const ValueDictionary&) override { return true; }
    bool set(const std::string&, const Value&) override { return true; }
    MTValue get(const std::string&) override { return std::nullopt; }
    bool setCustomDimension(int, const Value&) override { return true; }
    bool setCustomMetric(int, const Value&) override { return true; }
    void close() override {}
    std::string trackingId() override { return "recording"; }
    MTValue appName() override { return std::nullopt; }
    void setAppName(const MTValue&) override {}
    MTValue appId() override { return std::nullopt; }
    void setAppId(const MTValue&) override {}
    MTValue appVersion() override { return std::nullopt; }
    void setAppVersion(const MTValue&) override {}
    bool anonymize() override { return false; }
    void setAnonymize(bool) override {}
    bool useHttps() override { return false; }
    void setUseHttps(bool) override {}
    double sampleRate() override { return 100; }
    void setSampleRate(double) override {}
    std::string clientId() override { return "client"; }
    MTValue appScreen() override { return std::nullopt; }
    void setAppScreen(const MTValue&) override {}
    std::optional<std::string> referrerUrl() override { return std::nullopt; }
    void setReferrerUrl(const std::optional<std::string>&) override {}
    std::optional<std::string> campaignUrl() override { return std::nullopt; }
    void setCampaignUrl(const std::optional<std::string>&) override {}
    bool sessionStart() override { return false; }
    void setSessionStart(bool) override {}
    double sessionTimeout() override { return 30; }
    void setSessionTimeout(double) override {}
    std::string httpDispatchUrl() override { return {}; }
    void setHttpDispatchUrl(const std::string&) override {}
    std::string httpsDispatchUrl() override { return {}; }
    void setHttpsDispatchUrl(const std::string&) override {}

private:
    mutable std::mutex mutex_;
    std::vector<std::string> views_;
    std::vector<TrackedEvent> events_;
    std::vector<std::string> exceptions_;
};
