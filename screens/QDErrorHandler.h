#pragma once
// The one way a screen reports a failed server call to the user: the error
// goes to analytics as a non-fatal exception, the screen's progress overlay
// (if any) is hidden, and an alert with the given title shows the error's
// text with the button "ok".
//
// The text shown is the error's own words when it has words meant for a
// person (a refusal's message, a description the error carries); an error
// that is only a domain and a code, a refusal without a message, or no error
// at all shows a plain sentence instead: the caller's, or a general one.
// The alert cuts long texts to a readable length (QDAlertView).
//
// The alert is the application's own (QDAlertView); it keeps itself on
// screen until the user dismisses it. Main thread only.

#include <memory>
#include <optional>
#include <string>

class NSError;
class PHProgressHUD;
class QDAlertView;

// What an alert says when the error has nothing to say to a person.
inline constexpr const char* QDErrorHandlerGeneralMessage = "something went wrong. please try again later.";

struct QDErrorHandler {
    // A nil error still hides the overlay and shows the alert; it is not
    // reported, having nothing to describe. No title: an alert without title
    // line. `plainMessage` (nullopt: the general sentence) is shown when the
    // error has no words of its own. Returns the alert shown.
    static std::shared_ptr<QDAlertView> handleError(const std::shared_ptr<NSError>& error,
                                                    const std::optional<std::string>& alertTitle,
                                                    const std::shared_ptr<PHProgressHUD>& hud,
                                                    const std::optional<std::string>& plainMessage = std::nullopt);
    // The text the alert shows for `error` (see above).
    static std::string messageForError(const std::shared_ptr<NSError>& error, const std::string& plainMessage);
};
