/*
 * Turns a failed call into an alert for the user. handleError reports the error and hides any
 * progress overlay. It then shows a QDAlertView whose text messageForError picks from the error's
 * description and a fallback sentence.
 */
#include "screens/QDErrorHandler.h"

#include <algorithm>

#include "common/QDAnalytics.h"
#include "common/QDError.h"
#include "platform/foundation/NSError.h"
#include "screens/QDAlertView.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::string QDErrorHandler::messageForError(const std::shared_ptr<NSError>& error, const std::string& plainMessage) {
    if (!error) return plainMessage;
    std::string text = error->localizedDescription();
    // The platform's stand-in description ("The operation couldn't be
    // completed. (domain error 0.)") names a domain and a code: words for a
    // developer, not for the person using the application.
    const bool generic = !std::dynamic_pointer_cast<QDError>(error) &&
                         text == NSError::errorWithDomain(error->domain(), error->code())->localizedDescription();
    // An empty description, or one of only spaces, tabs and line breaks, also falls back to the
    // plain sentence.
    if (generic || isBlank(text)) return plainMessage;
    return text;
}

std::shared_ptr<QDAlertView> QDErrorHandler::handleError(const std::shared_ptr<NSError>& error,
                                                         const std::optional<std::string>& alertTitle,
                                                         const std::shared_ptr<PHProgressHUD>& hud,
                                                         const std::optional<std::string>& plainMessage) {
    QDAnalyticsSendException(error);
    if (hud) hud->hide(true);
    auto alert = QDAlertView::alertWithTitle(
        alertTitle, messageForError(error, plainMessage.value_or(QDErrorHandlerGeneralMessage)));
    // A single dismiss button with no action of its own.
    alert->setCancelButtonWithTitle("ok", nullptr);
    alert->show();
    return alert;
}
