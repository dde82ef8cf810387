#include "screens/QDErrorHandler.h"

#include "common/QDAnalytics.h"
#include "platform/foundation/NSError.h"
#include "platform/ui/UIAlertView.h"
#include "widgets/progress/PHProgressHUD.h"

std::shared_ptr<UIAlertView> QDErrorHandler::handleError(const std::shared_ptr<NSError>& error,
                                                         const std::string& alertTitle,
                                                         const std::shared_ptr<PHProgressHUD>& hud) {
    QDAnalyticsSendException(error);
    if (hud) hud->hide(true);
    auto alert = std::make_shared<UIAlertView>(alertTitle, error ? error->localizedDescription() : std::string(),
                                               nullptr, "ok");
    alert->show();
    return alert;
}
