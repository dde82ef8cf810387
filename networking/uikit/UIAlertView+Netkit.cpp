/*
 * Turns a finished operation's error into an alert. A one-shot observer of the operation's finish
 * notification, delivered on the main queue, reads the error and shows an alert worded by
 * nk_alertTitleAndMessageForError. Texts come from the main bundle's Netkit strings table; without
 * a bundle, the key itself is used.
 */
#include "networking/uikit/UIAlertView+Netkit.h"

#include <vector>

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKURLConnectionOperation.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"

namespace {

std::string localized(const char* key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, "", NetkitStringsTable) : std::string(key);
}

// Fills "%@" and "%d" of a localized format in order; other text stays.
std::string filledFormat(std::string format, const std::string& domain, long code) {
    // Only the first "%@" and the first "%d" are filled: "%@ Error: %d" with domain D and code
    // -1011 gives "D Error: -1011".
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, domain);
    if (auto at = format.find("%d"); at != std::string::npos) format.replace(at, 2, std::to_string(code));
    return format;
}

std::string userInfoText(const NSError& error, const char* key) {
    const Value& value = error.userInfo()[key];
    // A missing or non-text value gives an empty string, so it counts as absent.
    return value.isText() ? value.stringValue() : std::string();
}

}  // namespace

std::pair<std::string, std::string> nk_alertTitleAndMessageForError(const NSError& error) {
    const std::string description = userInfoText(error, NSLocalizedDescriptionKey);
    const std::string suggestion = userInfoText(error, NSLocalizedRecoverySuggestionErrorKey);
    const std::string reason = userInfoText(error, NSLocalizedFailureReasonErrorKey);
    // The description becomes the title only when a suggestion or a reason can serve as the
    // message, and the suggestion wins over the reason. For example, description "Could not
    // connect" with reason "Timed out" gives that title and message. Otherwise the title is the
    // localized "Error", and the message is the description or, without one, the filled
    // domain-and-code format.
    if (!description.empty() && (!suggestion.empty() || !reason.empty()))
        return {description, suggestion.empty() ? reason : suggestion};
    const std::string message = description.empty()
                                    ? filledFormat(localized("%@ Error: %d"), error.domain(), error.code())
                                    : description;
    return {localized("Error"), message};
}

void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                           const std::shared_ptr<UIAlertViewDelegate>& delegate) {
    // By default the cancel button says the localized "Dismiss", and there is no second button.
    showAlertViewForRequestOperationWithErrorOnCompletion(operation, delegate, localized("Dismiss"), std::nullopt);
}

void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                           const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                                           const std::string& cancelButtonTitle,
                                                           const std::optional<std::string>& otherButtonTitle) {
    if (!operation) return;
    // The observer removes itself after its one delivery; until then the
    // registration holds the token through the block.
    auto token = std::make_shared<NSNotificationToken>();
    // The delegate is held weakly; if it is gone by the time the operation finishes, the alert
    // gets a null delegate.
    std::weak_ptr<UIAlertViewDelegate> weakDelegate = delegate;
    *token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKNetworkingOperationDidFinishNotification, operation, NSOperationQueue::mainQueue(),
        [token, weakDelegate, cancelButtonTitle, otherButtonTitle](const NSNotification& notification) {
            // The operation is read from the notification's object, and the block captures no
            // operation of its own.
            auto finished = std::dynamic_pointer_cast<NKURLConnectionOperation>(notification.object());
            // An HTTP operation knows a refused status or type only once its
            // serializer has looked at the reply; it does so once, whoever asks first.
            if (auto http = std::dynamic_pointer_cast<NKHTTPRequestOperation>(finished)) http->responseObject();
            // A finished operation without an error shows no alert, but the observer is still
            // removed below.
            if (auto error = finished ? finished->error() : nullptr) {
                auto [title, message] = nk_alertTitleAndMessageForError(*error);
                std::vector<std::string> others;
                if (otherButtonTitle) others.push_back(*otherButtonTitle);
                auto alert = std::make_shared<UIAlertView>(title, message, weakDelegate.lock(), cancelButtonTitle,
                                                           others);
                alert->show();
            }
            // This runs whether or not an alert was shown, so each call yields at most one alert.
            token->invalidate();
        });
}
