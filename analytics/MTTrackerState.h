#pragma once
// Everything one tracker knows: its model (tracking id, client id,
// application name and version, screen name, sample rate ... and the
// temporary values of the next hit), the sampling decision and the two
// dispatch URLs; it writes the fields of each kind of hit into the model.
//
// No lock of its own: only its tracker uses it, under the tracker's lock.
// Refused values log one ERROR line and leave the old state.

#include <memory>
#include <optional>
#include <string>

#include "analytics/MTModel.h"
#include "analytics/MTTransaction.h"

class MTTrackerState final {
public:
    // nullptr, with an ERROR line, for an empty tracking id, application name or client id.
    static std::shared_ptr<MTTrackerState> trackerStateWithTrackingId(const std::string& trackingId,
                                                                      const std::string& clientId,
                                                                      const std::string& appName,
                                                                      const std::optional<std::string>& appVersion);

    MTModel& model() { return *model_; }
    void setModel(std::shared_ptr<MTModel> model) { model_ = std::move(model); }

    double sampleRate() const { return sampleRate_; }
    // Clamped to 0...100 (with an ERROR line); decides sampling anew.
    void setSampleRate(double rate);
    bool sampled() const { return sampled_; }
    void setSampled(bool sampled) { sampled_ = sampled; }

    const std::string& httpDispatchUrl() const { return httpDispatchUrl_; }
    void setHttpDispatchUrl(const std::string& url);
    const std::string& httpsDispatchUrl() const { return httpsDispatchUrl_; }
    void setHttpsDispatchUrl(const std::string& url);
    bool useHttps() const { return useHttps_; }
    void setUseHttps(bool useHttps) { useHttps_ = useHttps; }
    const std::string& dispatchUrl() const { return useHttps_ ? httpsDispatchUrl_ : httpDispatchUrl_; }

    const std::optional<std::string>& referrerUrl() const { return referrerUrl_; }
    void setReferrerUrl(const std::optional<std::string>& url);
    const std::optional<std::string>& campaignUrl() const { return campaignUrl_; }
    void setCampaignUrl(const std::optional<std::string>& url);

    bool anonymize() const;
    void setAnonymize(bool anonymize);
    MTValue clientId() const { return model_->get("clientId"); }
    MTValue trackingId() const { return model_->get("trackingId"); }
    MTValue appName() const { return model_->get("appName"); }
    void setAppName(const MTValue& name) { model_->setValue(toValue(name), "appName"); }
    MTValue appVersion() const { return model_->get("appVersion"); }
    void setAppVersion(const MTValue& version) { model_->setValue(toValue(version), "appVersion"); }
    MTValue appId() const { return model_->get("appId"); }
    void setAppId(const MTValue& appId) { model_->setValue(toValue(appId), "appId"); }
    MTValue appScreen() const { return model_->get("description"); }
    void setAppScreen(const MTValue& screen) { model_->setValue(toValue(screen), "description"); }
    MTValue sessionControl() const { return model_->get("sessionControl"); }
    void setSessionControl(const MTValue& control) { model_->setValue(toValue(control), "sessionControl"); }
    MTValue adHitId() const { return model_->get("adSenseAdsHitId"); }
    void setAdHitId(const MTValue& id) { model_->setValue(toValue(id), "adSenseAdsHitId"); }

    // The fields of the next hit (all temporary).
    void setEventParameters(const MTValue& category, const MTValue& action, const MTValue& label, const Value& value);
    void setTransactionParameters(const MTTransaction& transaction);
    void setItemParameters(const MTTransactionItem& item, const MTTransaction& transaction);
    void setExceptionParameters(const MTValue& description, bool isFatal);
    void setTimingParameters(const MTValue& name, double seconds, const MTValue& category, const MTValue& label);
    void setSocialParameters(const MTValue& network, const MTValue& action, const MTValue& target);

    MTTrackerState(const std::string& trackingId, const std::string& clientId, const std::string& appName,
                   const std::optional<std::string>& appVersion);

private:
    static Value toValue(const MTValue& value) { return value ? Value(*value) : Value(); }
    void setTemporary(const char* key, const MTValue& value) { model_->setValue(toValue(value), key, true); }

    std::shared_ptr<MTModel> model_;
    double sampleRate_ = 100.0;
    bool sampled_ = true;
    std::optional<std::string> referrerUrl_;
    std::optional<std::string> campaignUrl_;
    std::string httpDispatchUrl_;
    std::string httpsDispatchUrl_;
    bool useHttps_ = true;
};
