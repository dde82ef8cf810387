#pragma once
// SNWebDialogs: shows a web dialog of the social network (a feed post, an app
// request or any other dialog action) for a session and reports its outcome
// once to a handler. The page's parameters come from the settings and the
// session (application ID, access token), then the caller's, and an optional
// delegate may adjust them before the dialog is made and adjust the outcome
// before the handler hears it.
//
// Class operations only; main thread. The handler and the delegate calls
// come on the main thread; the handler is called exactly once per dialog
// (result, result URL, error) and the delegate is held weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class NSError;
class NSURL;
class SNFrictionlessRecipientCache;
class SNFrictionlessRequestSettings;
class SNSession;

enum SNWebDialogResult : long {
    SNWebDialogResultDialogCompleted = 0,
    // Cancelled or failed.
    SNWebDialogResultDialogNotCompleted = 1,
};

using SNWebDialogHandler = std::function<void(SNWebDialogResult result, const std::shared_ptr<NSURL>& resultURL,
                                              const std::shared_ptr<NSError>& error)>;

// Every method is optional.
class SNWebDialogsDelegate {
public:
    virtual ~SNWebDialogsDelegate() = default;
    // Whether webDialogsWillPresentDialog is implemented (only then is a
    // frictionless delegate asked whether the dialog may stay invisible).
    virtual bool respondsToWebDialogsWillPresentDialog() const { return false; }
    // Before the dialog is made; may change the parameters.
    virtual void webDialogsWillPresentDialog(const std::string& dialog, Value& parameters,
                                             const std::shared_ptr<SNSession>& session) {
        (void)dialog, (void)parameters, (void)session;
    }
    // Whether a URL may go from the page to the desktop browser.
    virtual bool webDialogsDialog(const std::string& dialog, const Value& parameters,
                                  const std::shared_ptr<SNSession>& session, const std::shared_ptr<NSURL>& url) {
        (void)dialog, (void)parameters, (void)session, (void)url;
        return true;
    }
    // Once, before the handler; may change what the handler receives.
    virtual void webDialogsWillDismissDialog(const std::string& dialog, const Value& parameters,
                                             const std::shared_ptr<SNSession>& session, SNWebDialogResult& result,
                                             std::shared_ptr<NSURL>& url, std::shared_ptr<NSError>& error) {
        (void)dialog, (void)parameters, (void)session, (void)result, (void)url, (void)error;
    }
};

// A delegate that can let an app-request dialog load invisibly.
class SNFrictionlessDialogSupportDelegate : public SNWebDialogsDelegate {
public:
    virtual bool frictionlessShouldMakeViewInvisible() const = 0;
    virtual std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings() const = 0;
};

class SNWebDialogs {
public:
    SNWebDialogs() = delete;

    // With no session, the active session when it is open.
    static void presentDialogModallyWithSession(const std::shared_ptr<SNSession>& session, const std::string& dialog,
                                                const Value& parameters, SNWebDialogHandler handler,
                                                const std::shared_ptr<SNWebDialogsDelegate>& delegate = nullptr);
    // An "apprequests" dialog; a message and title given here win over the parameters'.
    static void presentRequestsDialogModallyWithSession(const std::shared_ptr<SNSession>& session,
                                                        const std::optional<std::string>& message,
                                                        const std::optional<std::string>& title, const Value& parameters,
                                                        SNWebDialogHandler handler,
                                                        const std::shared_ptr<SNFrictionlessRecipientCache>& friendCache = nullptr);
    static void presentFeedDialogModallyWithSession(const std::shared_ptr<SNSession>& session, const Value& parameters,
                                                    SNWebDialogHandler handler);
};
