/*
 * Builds and updates one tracker's state, whose values live in a shared MTModel. The factory
 * checks the required ids, and the constructor fills the fixed fields and picks the dispatch URLs.
 * The set...Parameters methods write one kind of hit's fields as temporary values through
 * setTemporary. Sampling is decided from a hash of the client id, so that id must be in the model
 * before setSampleRate runs.
 */
#include "analytics/MTTrackerState.h"

#include <fmt/format.h>

#include <array>

#include "analytics/MTCollectionEndpoint.h"
#include "analytics/MTHitUtil.h"
#include "analytics/MTLog.h"
#include "analytics/MTStringUtil.h"

namespace {

// A hash of the text that stays the same across runs, so a client is
// always in or always out of a sample.
uint32_t stableHash(const std::string& text) {
    // Each byte is mixed in with XOR and then a multiply that wraps modulo 2^32, so the same text
    // gives the same value on every run.
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::shared_ptr<MTTrackerState> MTTrackerState::trackerStateWithTrackingId(const std::string& trackingId,
                                                                           const std::string& clientId,
                                                                           const std::string& appName,
                                                                           const std::optional<std::string>& appVersion) {
    // Checked in this order, and the first empty one ends the call, so at most one ERROR line is
    // logged; appVersion may be absent.
    if (trackingId.empty()) {
        MT_LOG_ERROR("Tracking ID must not be nil or empty.");
        return nullptr;
    }
    if (appName.empty()) {
        MT_LOG_ERROR("Application name must not be nil or empty.");
        return nullptr;
    }
    if (clientId.empty()) {
        MT_LOG_ERROR("Client ID must not be nil or empty.");
        return nullptr;
    }
    return std::make_shared<MTTrackerState>(trackingId, clientId, appName, appVersion);
}

MTTrackerState::MTTrackerState(const std::string& trackingId, const std::string& clientId, const std::string& appName,
                               const std::optional<std::string>& appVersion)
    : model_(std::make_shared<MTModel>(MTHitMetaModel::sharedInstance())) {
    // Start from the built-in defaults. A configured base URL replaces only the URL whose scheme
    // it names, and an http base also switches dispatch to plain HTTP. A base with any other
    // scheme keeps both defaults and HTTPS.
    httpDispatchUrl_ = std::string(kMTDefaultHttpCollectionBaseUrl) + kMTCollectionPath;
    httpsDispatchUrl_ = std::string(kMTDefaultCollectionBaseUrl) + kMTCollectionPath;
    const std::string base = MTCollectionBaseUrl();
    if (MTStringUtil::urlScheme(base) == "http") {
        httpDispatchUrl_ = base + kMTCollectionPath;
        useHttps_ = false;
    } else if (MTStringUtil::urlScheme(base) == "https") {
        httpsDispatchUrl_ = base + kMTCollectionPath;
    }
    model_->rawSetValue(Value(trackingId), "trackingId", false);
    model_->rawSetValue(Value(clientId), "clientId", false);
    model_->rawSetValue(Value(appName), "appName", false);
    model_->rawSetValue(Value("1"), "apiVersion", false);
    model_->rawSetValue(Value("mi1b4"), "clientVersion", false);
    model_->rawSetValue(Value(MTHitUtil::systemScreenColorDepth()), "screenColors", false);
    setAppVersion(appVersion);
    setAnonymize(false);
    // Runs after clientId is in the model, because setSampleRate hashes it.
    setSampleRate(100.0);
}

void MTTrackerState::setSampleRate(double rate) {
    // For example, -5 becomes 0 and 150 becomes 100, each with an ERROR line. The rate text is
    // stored with two decimals.
    double used = rate < 0 ? 0.0 : (rate > 100 ? 100.0 : rate);
    if (used != rate) MT_LOG_ERROR("Invalid sample rate {:.2f} supplied - truncated to {:.2f}.", rate, used);
    sampleRate_ = used;
    model_->setValue(Value(MTStringUtil::decimalString(used, 2)), "sampleRate");
    if (used >= 100.0) {
        sampled_ = true;
    } else {
        // A rate of 25.5 gives a threshold of 255000, and the client is sampled when its hash
        // divided by 1000003 leaves a remainder below that. The same client id always gives the
        // same answer, and an absent id hashes the empty text.
        uint32_t threshold = static_cast<uint32_t>(used * 10000.0);
        sampled_ = (stableHash(clientId().value_or("")) % 1000003u) < threshold;
    }
}

void MTTrackerState::setHttpDispatchUrl(const std::string& url) {
    auto scheme = MTStringUtil::urlScheme(url);
    // urlScheme gives no value for a malformed URL; after either refusal the previous URL stays.
    if (!scheme) {
        MT_LOG_ERROR("Malformed HTTP URL {} rejected.", url);
    } else if (*scheme != "http") {
        MT_LOG_ERROR("Non-HTTP URL {} rejected.", url);
    } else {
        httpDispatchUrl_ = url;
    }
}

void MTTrackerState::setHttpsDispatchUrl(const std::string& url) {
    auto scheme = MTStringUtil::urlScheme(url);
    if (!scheme) {
        MT_LOG_ERROR("Malformed HTTPS URL {} rejected.", url);
    } else if (*scheme != "https") {
        MT_LOG_ERROR("Non-HTTPS URL {} rejected.", url);
    } else {
        httpsDispatchUrl_ = url;
    }
}

void MTTrackerState::setReferrerUrl(const std::optional<std::string>& url) {
    referrerUrl_ = url;
    // Kept both as a field and as the temporary "referrer" of the next hit; an absent URL clears
    // it.
    setTemporary("referrer", url);
}

void MTTrackerState::setCampaignUrl(const std::optional<std::string>& url) {
    campaignUrl_ = url;
    std::map<std::string, std::string> query;
    // An absent URL, or one whose parameters cannot be decoded, leaves the map empty.
    if (url) query = MTStringUtil::decodeParametersFromUrl(*url).value_or(query);
    static const std::array<std::pair<const char*, const char*>, 8> fields{{
        {"gclid", "gclid"},
        {"dclid", "dclid"},
        {"gmob_t", "gmob_t"},
        {"utm_source", "campaignSource"},
        {"utm_medium", "campaignMedium"},
        {"utm_campaign", "campaignName"},
        {"utm_term", "campaignKeyword"},
        {"utm_content", "campaignContent"},
    }};
    // All eight fields are written. A parameter missing from the URL clears its field, so no value
    // from an earlier campaign URL survives.
    for (const auto& [queryKey, field] : fields) {
        auto found = query.find(queryKey);
        setTemporary(field, found == query.end() ? MTValue() : MTValue(found->second));
    }
}

// True only when the stored text is exactly "1", as setAnonymize writes it.
bool MTTrackerState::anonymize() const { return model_->get("anonymizeIp") == MTValue("1"); }
void MTTrackerState::setAnonymize(bool anonymize) { model_->setValue(Value(anonymize ? "1" : "0"), "anonymizeIp"); }

void MTTrackerState::setEventParameters(const MTValue& category, const MTValue& action, const MTValue& label,
                                        const Value& value) {
    setTemporary("eventCategory", category);
    setTemporary("eventAction", action);
    setTemporary("eventLabel", label);
    // Only a numeric value is kept, as its text; any other value clears eventValue for the next
    // hit.
    model_->setValue(value.isNumber() ? Value(value.stringValue()) : Value(), "eventValue", true);
}

void MTTrackerState::setTransactionParameters(const MTTransaction& transaction) {
    setTemporary("transactionId", transaction.transactionId());
    setTemporary("transactionAffiliation", transaction.affiliation());
    // Money is turned from micros into decimal text here, when the hit is built.
    setTemporary("transactionRevenue", MTStringUtil::currencyMicrosString(transaction.revenueMicros()));
    setTemporary("transactionShipping", MTStringUtil::currencyMicrosString(transaction.shippingMicros()));
    setTemporary("transactionTax", MTStringUtil::currencyMicrosString(transaction.taxMicros()));
}

void MTTrackerState::setItemParameters(const MTTransactionItem& item, const MTTransaction& transaction) {
    setTemporary("transactionId", transaction.transactionId());
    setTemporary("itemPrice", MTStringUtil::currencyMicrosString(item.priceMicros()));
    setTemporary("itemQuantity", MTStringUtil::intString(item.quantity()));
    setTemporary("itemName", item.productName());
    setTemporary("itemCode", item.productCode());
    setTemporary("itemCategory", item.productCategory());
}

void MTTrackerState::setExceptionParameters(const MTValue& description, bool isFatal) {
    setTemporary("exDescription", description);
    setTemporary("exFatal", std::string(isFatal ? "1" : "0"));
}

void MTTrackerState::setTimingParameters(const MTValue& name, double seconds, const MTValue& category,
                                         const MTValue& label) {
    setTemporary("timingVar", name);
    // Seconds become whole milliseconds, rounded half up for non-negative times. For example,
    // 1.2346 s gives 1235.1, which is cut to 1235, and 1.2344 s gives 1234.9, which is cut to
    // 1234.
    setTemporary("timingValue", fmt::format("{}", static_cast<int64_t>((seconds + 0.0005) * 1000.0)));
    setTemporary("timingCategory", category);
    setTemporary("timingLabel", label);
}

void MTTrackerState::setSocialParameters(const MTValue& network, const MTValue& action, const MTValue& target) {
    setTemporary("socialNetwork", network);
    setTemporary("socialAction", action);
    setTemporary("socialTarget", target);
}
