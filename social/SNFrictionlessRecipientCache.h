#pragma once
// SNFrictionlessRecipientCache: the cache of frictionless app-request
// recipients for the web-dialogs facade. It fetches the list for a session
// ahead of use and, given to SNWebDialogs as the delegate of an
// "apprequests" dialog, asks the page for frictionless handling and lets the
// dialog load invisibly when every addressee is a known frictionless
// recipient; the dialog's success then refreshes the list.
//
// Enabled from creation. Main thread only; a fetch keeps the cache alive
// until it has answered.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "social/SNCacheDescriptor.h"
#include "social/SNRequest.h"
#include "social/SNWebDialogs.h"

class SNFrictionlessRequestSettings;

class SNFrictionlessRecipientCache final : public SNCacheDescriptor, public SNFrictionlessDialogSupportDelegate {
    struct Passkey {};

public:
    explicit SNFrictionlessRecipientCache(Passkey);
    static std::shared_ptr<SNFrictionlessRecipientCache> create();

    std::vector<std::string> recipientIDs() const;
    void setRecipientIDs(std::vector<std::string> recipientIDs);

    // A text ID, a number, or a user dictionary (its "id").
    bool isFrictionlessRecipient(const Value& recipient) const;
    // True for an empty array.
    bool areFrictionlessRecipients(const Value& recipients) const;

    void prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) override;
    // Whatever the outcome, the list becomes the fetch's result (empty when it failed).
    void prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session, SNRequestHandler handler);

    // Frictionless dialog support.
    bool respondsToWebDialogsWillPresentDialog() const override { return true; }
    void webDialogsWillPresentDialog(const std::string& dialog, Value& parameters,
                                     const std::shared_ptr<SNSession>& session) override;
    bool frictionlessShouldMakeViewInvisible() const override { return frictionlessShouldMakeViewInvisible_; }
    void setFrictionlessShouldMakeViewInvisible(bool invisible) { frictionlessShouldMakeViewInvisible_ = invisible; }
    std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings() const override { return settings_; }
    void setFrictionlessSettings(std::shared_ptr<SNFrictionlessRequestSettings> settings) {
        settings_ = std::move(settings);
    }

private:
    std::shared_ptr<SNFrictionlessRequestSettings> settings_;
    bool frictionlessShouldMakeViewInvisible_ = false;
};

// The addressees of an app request's "to": a JSON array, else the text split at ",".
Value SNFrictionlessRecipientsOfTo(const Value& to);
