/*
 * Implements the frictionless recipient cache by handing list storage and lookups to an
 * SNFrictionlessRequestSettings that is created and switched on at construction.
 * prefetchAndCacheForSession sends a graph request for former app-request recipients. Whatever
 * comes back is written into the settings before the caller's handler runs. When a web dialog
 * named "apprequests" is about to be shown, the cache adds the frictionless parameters to it. It
 * then uses the dialog's "to" to decide whether the view may stay invisible.
 */
#include "social/SNFrictionlessRecipientCache.h"

#include "social/SNFrictionlessRequestSettings.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

Value SNFrictionlessRecipientsOfTo(const Value& to) {
    const std::string text = to.stringValue();
    // A "to" that decodes to a JSON array, such as ["1","2"], is used as it is. Any other text,
    // including JSON that is not an array, is split at commas instead.
    if (auto decoded = SNUtility::simpleJSONDecode(text); decoded && decoded->isArray()) return *decoded;
    Value pieces = Value::array();
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        // Pieces keep their surrounding blanks, and empty pieces are kept too: "1, 2," gives "1",
        // " 2" and "". Text without a comma gives a single piece. The blanks are trimmed later, at
        // lookup.
        pieces.ifArray()->push_back(Value(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

SNFrictionlessRecipientCache::SNFrictionlessRecipientCache(Passkey) : settings_(SNFrictionlessRequestSettings::create()) {
    // With no facade only the on-switch is set, and no fetch starts here.
    settings_->enableWithFacebook(nullptr);
}

std::shared_ptr<SNFrictionlessRecipientCache> SNFrictionlessRecipientCache::create() {
    return std::make_shared<SNFrictionlessRecipientCache>(Passkey{});
}

std::vector<std::string> SNFrictionlessRecipientCache::recipientIDs() const { return settings_->recipientIDs(); }

void SNFrictionlessRecipientCache::setRecipientIDs(std::vector<std::string> recipientIDs) {
    settings_->updateRecipientCacheWithRecipients(std::move(recipientIDs));
}

bool SNFrictionlessRecipientCache::isFrictionlessRecipient(const Value& recipient) const {
    return settings_->isFrictionlessEnabledForRecipient(SNUtility::stringFBIDFromObject(recipient));
}

bool SNFrictionlessRecipientCache::areFrictionlessRecipients(const Value& recipients) const {
    const auto* array = recipients.ifArray();
    if (!array) return false;
    for (const auto& recipient : *array)
        if (!isFrictionlessRecipient(recipient)) return false;
    return true;
}

void SNFrictionlessRecipientCache::prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) {
    prefetchAndCacheForSession(session, nullptr);
}

void SNFrictionlessRecipientCache::prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session,
                                                              SNRequestHandler handler) {
    // Without a session the active session is used if it is open, and that may still be null.
    auto usedSession = session ? session : SNSession::activeSessionIfOpen();
    auto request = SNRequest::create(usedSession, std::string("me/apprequestformerrecipients"));
    // The completion handler holds a strong reference, so the cache stays alive until the request
    // answers.
    auto self = sharedFromThis<SNFrictionlessRecipientCache>();
    request->startWithCompletionHandler(
        [self, handler](const std::shared_ptr<SNRequestConnection>& connection, const Value& result,
                        const std::shared_ptr<NSError>& error) {
            // The list is replaced on every completion, error or not, before the caller's handler
            // sees the result.
            self->settings_->updateRecipientCacheWithRequestResult(result);
            if (handler) handler(connection, result, error);
        });
}

void SNFrictionlessRecipientCache::webDialogsWillPresentDialog(const std::string& dialog, Value& parameters,
                                                               const std::shared_ptr<SNSession>&) {
    if (dialog != "apprequests") return;
    parameters.set("frictionless", "1");
    parameters.set("get_frictionless_recipients", "1");
    // This is reset first, so a dialog without "to" never keeps the previous dialog's decision.
    frictionlessShouldMakeViewInvisible_ = false;
    // The view is invisible only when every addressee is cached. A parsed JSON element that is
    // neither text nor number makes the settings raise.
    if (parameters.ifDictionary() && parameters.ifDictionary()->contains("to"))
        frictionlessShouldMakeViewInvisible_ =
            settings_->isFrictionlessEnabledForRecipients(SNFrictionlessRecipientsOfTo(parameters["to"]));
}
