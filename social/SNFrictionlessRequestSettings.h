#pragma once
// SNFrictionlessRequestSettings: the state of frictionless app requests: an
// on-switch (off at creation, once on never off again) and the cached IDs of
// the recipients that already accepted this user's app requests, which may
// then be sent without showing the request dialog. The list is replaced whole
// by a fetch of "me/apprequestformerrecipients", by the recipients a request
// dialog reports on success, or by the caller.
//
// Used on the main thread; the list and the running fetch are guarded by a
// lock, so a reader on another thread sees a whole list. The fetch reports
// back to the settings weakly: settings that are gone hear nothing.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNRequest.h"

class SNFacade;

class SNFrictionlessRequestSettings final : public NSObject, public SNRequestDelegate {
    struct Passkey {};

public:
    explicit SNFrictionlessRequestSettings(Passkey) {}
    static std::shared_ptr<SNFrictionlessRequestSettings> create();

    std::vector<std::string> allowedRecipients() const;
    void setAllowedRecipients(std::vector<std::string> recipients);
    std::vector<std::string> recipientIDs() const { return allowedRecipients(); }
    std::shared_ptr<SNRequest> activeRequest() const;
    void setActiveRequest(std::shared_ptr<SNRequest> request);
    bool enabled() const;

    // Switches frictionless requests on (once); with a facade, fetches the list through it.
    void enableWithFacebook(const std::shared_ptr<SNFacade>& facade);
    void reloadRecipientCacheWithFacebook(const std::shared_ptr<SNFacade>& facade);
    // The list becomes these IDs (empty for none).
    void updateRecipientCacheWithRecipients(std::vector<std::string> recipients);
    // The list becomes the "recipient_id" of each element of the result's
    // "data", in order (numbers as their decimal text; elements without one
    // are skipped); empty when the result or its "data" is missing.
    void updateRecipientCacheWithRequestResult(const Value& result);

    // The ID, less blanks and tabs at both ends, equals a cached ID.
    bool isFrictionlessEnabledForRecipient(const std::string& recipientID) const;
    // Every element (a text, or a number taken as its text) is frictionless;
    // true for an empty array. Raises NSInvalidArgumentException for any
    // other kind of element.
    bool isFrictionlessEnabledForRecipients(const Value& recipients) const;

    // The fetch's answers.
    void didLoad(SNRequest& request, const Value& result) override;
    void didFailWithError(SNRequest& request, const std::shared_ptr<NSError>& error) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> allowedRecipients_;
    std::shared_ptr<SNRequest> activeRequest_;
    bool enabled_ = false;
};
