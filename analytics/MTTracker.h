#pragma once
// What the application talks to for one tracking id: screen views, events,
// transactions, exceptions, timings, social actions and free-form hits, and
// the tracker's values. Every operation may be called from any thread and
// never raises; a refused call logs one ERROR line and answers false (or
// nullopt). A send answers true when its hit was built, also when sampling
// then keeps it from being sent.

#include <memory>
#include <optional>
#include <string>

#include "analytics/MTMetaInfo.h"
#include "analytics/MTTransaction.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/Value.h"

class MTTracker {
public:
    virtual ~MTTracker() = default;

    // A view of the screen name already set.
    virtual bool sendView() = 0;
    // Sets the screen name (lasting), then sends a view.
    virtual bool sendView(const MTValue& screen) = 0;
    // value: a number, or null for none.
    virtual bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                                       const Value& value) = 0;
    virtual bool sendTransaction(const MTTransaction& transaction) = 0;
    // The description is used as it is (callers format it).
    virtual bool sendExceptionWithDescription(bool isFatal, const std::string& description) = 0;
    virtual bool sendExceptionWithNSException(bool isFatal, const NSException& exception) = 0;
    // "<domain> <code>: <localized description>".
    virtual bool sendExceptionWithNSError(bool isFatal, const std::shared_ptr<NSError>& error) = 0;
    virtual bool sendTimingWithCategory(const MTValue& category, double seconds, const MTValue& name,
                                        const MTValue& label) = 0;
    virtual bool sendSocial(const MTValue& network, const MTValue& action, const MTValue& target) = 0;
    // Any hit type with parameters set for that hit only.
    virtual bool send(const std::string& hitType, const ValueDictionary& parameters) = 0;

    virtual bool set(const std::string& key, const Value& value) = 0;
    virtual MTValue get(const std::string& key) = 0;
    // cd<index> / cm<index> for the next hit only; index from 1.
    virtual bool setCustomDimension(int index, const Value& value) = 0;
    virtual bool setCustomMetric(int index, const Value& value) = 0;
    virtual void close() = 0;

    // The older names of the sends.
    bool trackView() { return sendView(); }
    bool trackView(const MTValue& screen) { return sendView(screen); }
    bool trackEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                                const Value& value) {
        return sendEventWithCategory(category, action, label, value);
    }

    virtual std::string trackingId() = 0;
    virtual MTValue appName() = 0;
    virtual void setAppName(const MTValue& name) = 0;
    virtual MTValue appId() = 0;
    virtual void setAppId(const MTValue& appId) = 0;
    virtual MTValue appVersion() = 0;
    virtual void setAppVersion(const MTValue& version) = 0;
    virtual bool anonymize() = 0;
    virtual void setAnonymize(bool anonymize) = 0;
    virtual bool useHttps() = 0;
    virtual void setUseHttps(bool useHttps) = 0;
    virtual double sampleRate() = 0;
    virtual void setSampleRate(double rate) = 0;
    virtual std::string clientId() = 0;
    virtual MTValue appScreen() = 0;
    virtual void setAppScreen(const MTValue& screen) = 0;
    virtual std::optional<std::string> referrerUrl() = 0;
    virtual void setReferrerUrl(const std::optional<std::string>& url) = 0;
    virtual std::optional<std::string> campaignUrl() = 0;
    virtual void setCampaignUrl(const std::optional<std::string>& url) = 0;
    virtual bool sessionStart() = 0;
    virtual void setSessionStart(bool start) = 0;
    virtual double sessionTimeout() = 0;
    virtual void setSessionTimeout(double seconds) = 0;
    virtual std::string httpDispatchUrl() = 0;
    virtual void setHttpDispatchUrl(const std::string& url) = 0;
    virtual std::string httpsDispatchUrl() = 0;
    virtual void setHttpsDispatchUrl(const std::string& url) = 0;
};
