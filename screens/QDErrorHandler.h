#pragma once
// The one way a screen reports a failed server call to the user: the error
// goes to analytics as a non-fatal exception, the screen's progress overlay
// (if any) is hidden, and an alert with the given title shows the error's
// text with the button "ok".
//
// The alert is the application's own (QDAlertView); it keeps itself on
// screen until the user dismisses it. Main thread only.

#include <memory>
#include <optional>
#include <string>

class NSError;
class PHProgressHUD;
class QDAlertView;

struct QDErrorHandler {
    // A nil error still hides the overlay and shows the alert, with an empty
    // message; it is not reported, having nothing to describe. No title: an
    // alert without title line. Returns the alert shown.
    static std::shared_ptr<QDAlertView> handleError(const std::shared_ptr<NSError>& error,
                                                    const std::optional<std::string>& alertTitle,
                                                    const std::shared_ptr<PHProgressHUD>& hud);
};
