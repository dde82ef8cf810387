/*
 * Keeps the frictionless on-switch, the cached recipient IDs and the running list fetch behind one
 * mutex, and each accessor locks for a single read or write. A fetch starts through a facade with
 * these settings as its delegate. Its answer reaches didLoad, which parses the result into IDs and
 * replaces the list while clearing the active request. A failure only clears the request. Lookups
 * trim the ID asked about and compare it against the list one entry at a time.
 */
#include "social/SNFrictionlessRequestSettings.h"

#include "platform/foundation/NSException.h"
#include "social/SNFacade.h"
#include "social/SNGraphObject.h"

std::shared_ptr<SNFrictionlessRequestSettings> SNFrictionlessRequestSettings::create() {
    return std::make_shared<SNFrictionlessRequestSettings>(Passkey{});
}

std::vector<std::string> SNFrictionlessRequestSettings::allowedRecipients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowedRecipients_;
}

void SNFrictionlessRequestSettings::setAllowedRecipients(std::vector<std::string> recipients) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowedRecipients_ = std::move(recipients);
}

std::shared_ptr<SNRequest> SNFrictionlessRequestSettings::activeRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activeRequest_;
}

void SNFrictionlessRequestSettings::setActiveRequest(std::shared_ptr<SNRequest> request) {
    std::lock_guard<std::mutex> lock(mutex_);
    activeRequest_ = std::move(request);
}

bool SNFrictionlessRequestSettings::enabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

void SNFrictionlessRequestSettings::enableWithFacebook(const std::shared_ptr<SNFacade>& facade) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The check and the set happen under one lock, so only the first call counts. Later calls
        // return here, even with a facade, and start no fetch.
        if (enabled_) return;
        enabled_ = true;
    }
    // The lock is released before this, because the reload locks again in setActiveRequest, and a
    // second lock on the same std::mutex would deadlock.
    if (facade) reloadRecipientCacheWithFacebook(facade);
}

void SNFrictionlessRequestSettings::reloadRecipientCacheWithFacebook(const std::shared_ptr<SNFacade>& facade) {
    if (!facade) return;
    auto request = facade->requestWithGraphPath("me/apprequestformerrecipients",
                                                sharedFromThis<SNFrictionlessRequestSettings>());
    // A null request leaves any earlier active request in place.
    if (request) setActiveRequest(request);
}

void SNFrictionlessRequestSettings::updateRecipientCacheWithRecipients(std::vector<std::string> recipients) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every new list, whichever path supplies it, clears the running fetch along with it.
    activeRequest_ = nullptr;
    allowedRecipients_ = std::move(recipients);
}

void SNFrictionlessRequestSettings::updateRecipientCacheWithRequestResult(const Value& result) {
    std::vector<std::string> recipients;
    // Replies may come as graph objects.
    const Value plain = SNPlainJSONValue(result);
    // A result without an array "data" leaves the vector empty, so the cache is cleared rather
    // than kept.
    if (const auto* data = plain["data"].ifArray()) {
        for (const auto& element : *data) {
            const Value& recipient = element["recipient_id"];
            // For example, data [{"recipient_id":"5"},{"recipient_id":7},{}] gives "5" and the
            // text of 7, and the element without an ID is skipped.
            if (recipient.isText() || recipient.isNumber()) recipients.push_back(recipient.stringValue());
        }
    }
    updateRecipientCacheWithRecipients(std::move(recipients));
}

bool SNFrictionlessRequestSettings::isFrictionlessEnabledForRecipient(const std::string& recipientID) const {
    // Only blanks and tabs are trimmed: "  42\t" becomes "42", and an ID made only of blanks
    // becomes empty.
    const auto first = recipientID.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string() : recipientID.substr(first, recipientID.find_last_not_of(" \t") - first + 1);
    // Trimming is done before the lock is taken, and the scan is linear over the list.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& allowed : allowedRecipients_)
        if (allowed == trimmed) return true;
    return false;
}

bool SNFrictionlessRequestSettings::isFrictionlessEnabledForRecipients(const Value& recipients) const {
    const auto* array = recipients.ifArray();
    // A value that is not an array counts as no match, unlike an empty array.
    if (!array) return false;
    for (const auto& recipient : *array) {
        std::string text;
        if (recipient.isText()) {
            text = *recipient.ifText();
        } else if (recipient.isNumber()) {
            text = recipient.stringValue();
        } else {
            throw NSException(NSInvalidArgumentException, "items in fbids must be NSString or NSNumber",
                              Value::dictionary({{"invalid class", Value::typeName(recipient.type())}}));
        }
        // Each element takes the lock on its own, so a list replaced during the loop can be seen
        // partly old and partly new.
        if (!isFrictionlessEnabledForRecipient(text)) return false;
    }
    return true;
}

void SNFrictionlessRequestSettings::didLoad(SNRequest&, const Value& result) {
    updateRecipientCacheWithRequestResult(result);
}

void SNFrictionlessRequestSettings::didFailWithError(SNRequest&, const std::shared_ptr<NSError>&) {
    // The list stays as it was; only the fetch is over.
    setActiveRequest(nullptr);
}
