/*
 * Opens a social-network web dialog for a session and reports its outcome through a handler. The
 * general entry point builds the page URL and a parameter dictionary in layers: fixed defaults
 * first, then the caller's entries, then the session's access token and app ID, and finally any
 * edits the delegate makes. An internal delegate object then takes the dialog name, parameters,
 * session, handler and outside delegate, and the dialog is created with it and shown. The requests
 * and feed entry points only fix the dialog name and pass through to the general one.
 */
#include "social/SNWebDialogs.h"

#include "social/SNDialog.h"
#include "social/SNFrictionlessRecipientCache.h"
#include "social/SNLogger.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "social/SNWebDialogInternalDelegate.h"

void SNWebDialogs::presentDialogModallyWithSession(const std::shared_ptr<SNSession>& session, const std::string& dialog,
                                                   const Value& parameters, SNWebDialogHandler handler,
                                                   const std::shared_ptr<SNWebDialogsDelegate>& delegate) {
    // The dialog name is appended as is to the base URL, so "feed" becomes the base followed by
    // "feed".
    const std::string dialogURL = SNUtility::dialogBaseURL() + dialog;

    // Defaults go in first so that any key the caller also gives replaces them. For example, a
    // caller's "display" overwrites "touch".
    Value params = Value::dictionary({{"display", "touch"},
                                      {"sdk", SNSettings::sdkVersion()},
                                      {"redirect_uri", "fbconnect://success"},
                                      {"app_id", SNSettings::defaultAppID().value_or("")}});
    // Parameters that are not a dictionary add nothing and are not reported.
    if (const auto* given = parameters.ifDictionary())
        for (const auto& [key, value] : *given) params.set(key, value);

    auto usedSession = session ? session : SNSession::activeSessionIfOpen();
    if (usedSession) {
        auto tokenData = usedSession->accessTokenData();
        // These are set after the caller's entries, so the session's app ID wins over one passed
        // in the parameters. A session with no token data still sends "access_token", as an empty
        // string.
        params.set("access_token", tokenData ? tokenData->accessToken() : std::string());
        params.set("app_id", usedSession->appID());
    }
    // The check runs once every source has been applied. It only logs, through a single-shot
    // entry, and the dialog is still shown without an app ID.
    if (params["app_id"].stringValue().empty())
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "You must specify an app_id via an SNSession, the parameters, or the plist");

    bool invisible = false;
    std::shared_ptr<SNFrictionlessRequestSettings> frictionlessSettings;
    // Invisibility and frictionless settings are asked for only when the delegate reports that it
    // implements the will-present call.
    if (delegate && delegate->respondsToWebDialogsWillPresentDialog()) {
        // The parameters are passed by reference, so the delegate's edits reach both the internal
        // delegate and the dialog.
        delegate->webDialogsWillPresentDialog(dialog, params, usedSession);
        if (auto frictionless = std::dynamic_pointer_cast<SNFrictionlessDialogSupportDelegate>(delegate)) {
            invisible = frictionless->frictionlessShouldMakeViewInvisible();
            frictionlessSettings = frictionless->frictionlessSettings();
        }
    }

    auto internal = SNWebDialogInternalDelegate::create();
    internal->setDialogMethod(dialog);
    internal->setParameters(params);
    internal->setSession(usedSession);
    internal->setHandler(std::move(handler));
    internal->setDelegate(delegate);
    internal->goRetainYourself();

    auto webDialog = SNDialog::create(dialogURL, params, invisible, frictionlessSettings, internal);
    // The dialog needs the internal delegate when it is built, so the link back from the internal
    // delegate to the dialog can only be set afterwards.
    internal->setDialog(webDialog);
    webDialog->show();
}

void SNWebDialogs::presentRequestsDialogModallyWithSession(const std::shared_ptr<SNSession>& session,
                                                           const std::optional<std::string>& message,
                                                           const std::optional<std::string>& title,
                                                           const Value& parameters, SNWebDialogHandler handler,
                                                           const std::shared_ptr<SNFrictionlessRecipientCache>& friendCache) {
    // Parameters that are not a dictionary are replaced with an empty one. The message and title
    // are set after that, so they overwrite any values already in the parameters.
    Value params = parameters.isDictionary() ? parameters : Value::dictionary();
    if (message) params.set("message", *message);
    if (title) params.set("title", *title);
    // The friend cache is passed as the delegate. It is therefore consulted before presentation,
    // and if it is a frictionless support delegate it may make the dialog invisible.
    presentDialogModallyWithSession(session, "apprequests", params, std::move(handler), friendCache);
}

void SNWebDialogs::presentFeedDialogModallyWithSession(const std::shared_ptr<SNSession>& session,
                                                       const Value& parameters, SNWebDialogHandler handler) {
    // The feed dialog has no delegate, so nothing can edit its parameters or make it invisible.
    presentDialogModallyWithSession(session, "feed", parameters, std::move(handler), nullptr);
}
