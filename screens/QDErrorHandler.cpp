#include "screens/QDErrorHandler.h"

#include "common/QDAnalytics.h"
#include "platform/foundation/NSError.h"
#include "screens/QDAlertView.h"
#include "widgets/progress/PHProgressHUD.h"

std::shared_ptr<QDAlertView> QDErrorHandler::handleError(const std::shared_ptr<NSError>& error,
                                                         const std::optional<std::string>& alertTitle,
                                                         const std::shared_ptr<PHProgressHUD>& hud) {
    QDAnalyticsSendException(error);
    if (hud) hud->hide(true);
    auto alert = QDAlertView::alertWithTitle(alertTitle, error ? error->localizedDescription() : std::string());
    alert->setCancelButtonWithTitle("ok", nullptr);
    alert->show();
    return alert;
}
