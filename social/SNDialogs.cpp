/*
 * Presents the network's share and login dialogs by one of two routes: the system's share sheet,
 * whose class and service constant are loaded at run time from the Social framework, or an app
 * call that SNAppBridge dispatches to the network's application. The restricted-treatment setting
 * gates both routes. Any nonzero value makes the can-present checks answer false, and the value 1
 * makes the present calls refuse and report a cancellation on the main queue. The short overloads
 * fill in absent fields and an empty client state, then forward to the full method. Launches,
 * dismissals and app-call attempts are logged as implicit app events.
 */
#include "social/SNDialogs.h"

#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURL.h"
#include "platform/system/SLComposeViewController.h"
#include "platform/ui/UIViewController.h"
#include "social/SNAccessTokenData.h"
#include "social/SNAppBridge.h"
#include "social/SNAppCall.h"
#include "social/SNAppEvents.h"
#include "social/SNDialogsData.h"
#include "social/SNDynamicFrameworkLoader.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNLoginDialogParams.h"
#include "social/SNOpenGraphActionShareDialogParams.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNShareDialogParams.h"
#include "social/SNUtility.h"

namespace {

// The error handed to handlers when the restricted-treatment setting refuses a dialog; the share
// sheet and the app call paths both use it.
std::shared_ptr<NSError> restrictedTreatmentError() { return SNMakeError(SNErrorBlockedByRestrictedTreatment); }

// Logs the event with "Completed" when `made` is true and "Failed" otherwise, with no session
// attached.
void logOutcome(const char* eventName, bool made) {
    SNAppEvents::logImplicitEvent(eventName, std::nullopt,
                                  Value::dictionary({{"fb_dialog_outcome", made ? "Completed" : "Failed"}}), nullptr);
}

// The bridge's answer, handed on as (call, the call's results, the call's error).
SNAppBridge::CompletionHandler bridgeHandler(SNDialogs::AppCallHandler handler) {
    // The caller's handler is moved into the bridge's completion.
    return [handler = std::move(handler)](const std::shared_ptr<SNAppCall>& call) {
        // With no handler, the bridge's answer is dropped.
        if (!handler) return;
        // Results are an empty Value when the call or its dialog data is missing, and the error is
        // null when there is no call.
        Value results = call && call->dialogData() ? call->dialogData()->results() : Value();
        handler(call, results, call ? call->error() : nullptr);
    };
}

}  // namespace

// ---- The system's share sheet ----

bool SNDialogs::canPresentOSIntegratedShareDialogWithSession(const std::shared_ptr<SNSession>& session) {
    // Builds a sheet only to test whether one can be made; with no handler, the reason for a
    // failure is not reported.
    if (SNSettings::restrictedTreatment() != 0) return false;
    return composeViewControllerWithSession(session, nullptr) != nullptr;
}

// A null image or URL gives an empty list rather than a null entry. The session is null, so the
// active session is used if there is one.
bool SNDialogs::presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::optional<std::string>& initialText,
                                                          const std::shared_ptr<UIImage>& image,
                                                          const std::shared_ptr<NSURL>& url,
                                                          OSIntegratedShareDialogHandler handler) {
    std::vector<std::shared_ptr<UIImage>> images;
    if (image) images.push_back(image);
    std::vector<std::shared_ptr<NSURL>> urls;
    if (url) urls.push_back(url);
    return presentOSIntegratedShareDialogModallyFrom(viewController, nullptr, initialText, images, urls,
                                                     std::move(handler));
}

// Forwards with a null session, so the active session decides whether the sheet is allowed.
bool SNDialogs::presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::optional<std::string>& initialText,
                                                          const std::vector<std::shared_ptr<UIImage>>& images,
                                                          const std::vector<std::shared_ptr<NSURL>>& urls,
                                                          OSIntegratedShareDialogHandler handler) {
    return presentOSIntegratedShareDialogModallyFrom(viewController, nullptr, initialText, images, urls,
                                                     std::move(handler));
}

bool SNDialogs::presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::shared_ptr<SNSession>& session,
                                                          const std::optional<std::string>& initialText,
                                                          const std::vector<std::shared_ptr<UIImage>>& images,
                                                          const std::vector<std::shared_ptr<NSURL>>& urls,
                                                          OSIntegratedShareDialogHandler handler) {
    // Only the value 1 refuses here, while other nonzero values go on to present, although the
    // can-present check rejects them. The cancellation is dispatched, so the handler runs after
    // this returns false.
    if (SNSettings::restrictedTreatment() == 1) {
        if (handler)
            dispatch_async(dispatch_get_main_queue(),
                           [handler] { handler(SNOSIntegratedShareDialogResultCancelled, restrictedTreatmentError()); });
        return false;
    }
    // On failure the helper has already called the handler synchronously with the reason.
    auto sheet = composeViewControllerWithSession(session, handler);
    // A null view controller returns false without calling the handler.
    if (!sheet || !viewController) return false;
    if (initialText) sheet->setInitialText(*initialText);
    for (const auto& image : images) sheet->addImage(image);
    for (const auto& url : urls) sheet->addURL(url);
    // Runs when the sheet closes. Done counts as success, and any other result counts as a
    // cancellation. The dismiss event is logged before the handler gets the result with no error.
    sheet->completionHandler = [session, handler](SLComposeViewControllerResult result) {
        const bool done = result == SLComposeViewControllerResultDone;
        SNAppEvents::logImplicitEvent(
            "fb_share_sheet_dismiss", std::nullopt,
            Value::dictionary({{"render_type", "Native"}, {"fb_dialog_outcome", done ? "Completed" : "Cancelled"}}),
            session);
        if (handler)
            handler(done ? SNOSIntegratedShareDialogResultSucceeded : SNOSIntegratedShareDialogResultCancelled, nullptr);
    };
    // The launch event is logged before the sheet is presented, so it precedes the dismiss event.
    SNAppEvents::logImplicitEvent("fb_share_sheet_launch", std::nullopt, Value::dictionary({{"render_type", "Native"}}),
                                  session);
    viewController->presentViewController(sheet, true);
    return true;
}

std::shared_ptr<SLComposeViewController> SNDialogs::composeViewControllerWithSession(
    const std::shared_ptr<SNSession>& givenSession, const OSIntegratedShareDialogHandler& handler) {
    // A missing class, a missing constant or an unavailable service each yields
    // DialogNotSupported.
    auto composeClass = SNDynamicFrameworkLoader::loadClass("SLComposeViewController", "Social");
    auto serviceType = SNDynamicFrameworkLoader::loadStringConstant("SLServiceTypeFacebook", "Social");
    if (!composeClass || !serviceType || !SLComposeViewController::isAvailableForServiceType(*serviceType)) {
        if (handler) handler(SNOSIntegratedShareDialogResultError, createError(SNErrorDialogNotSupported, nullptr));
        return nullptr;
    }
    // With no session given, the active session is checked if one exists.
    auto session = givenSession ? givenSession : SNSession::activeSessionIfExists();
    // An open session that logged in other than through the system account cannot use the system
    // sheet. A closed or absent session passes this check.
    if (session && session->isOpen() && session->loginType() != SNSessionLoginTypeSystemAccount) {
        if (handler) handler(SNOSIntegratedShareDialogResultError, createError(SNErrorDialogInvalidForSession, session));
        return nullptr;
    }
    // Creation can still fail after the availability check, and that failure is reported as
    // CantBeDisplayed.
    auto sheet = SLComposeViewController::composeViewControllerForServiceType(*serviceType);
    if (!sheet) {
        if (handler) handler(SNOSIntegratedShareDialogResultError, createError(SNErrorDialogCantBeDisplayed, session));
        return nullptr;
    }
    return sheet;
}

// Wraps `reason` in a dialog error; the session goes into the user info only when it is non-null.
std::shared_ptr<NSError> SNDialogs::createError(const std::string& reason, const std::shared_ptr<SNSession>& session) {
    Value userInfo = Value::dictionary({{SNErrorDialogReasonKey, reason}});
    if (session) userInfo.set(SNErrorSessionKey, Value(session));
    return SNMakeError(SNErrorDialog, userInfo);
}

// ---- The network's application ----

bool SNDialogs::canPresentShareDialogWithParams(const std::shared_ptr<SNShareDialogParams>& params) {
    // Null params or any nonzero restricted treatment refuse. Otherwise the answer is whether the
    // params yield a bridge version.
    if (SNSettings::restrictedTreatment() != 0 || !params) return false;
    return params->appBridgeVersion().has_value();
}

bool SNDialogs::canPresentShareDialogWithOpenGraphActionParams(
    const std::shared_ptr<SNOpenGraphActionShareDialogParams>& params) {
    if (SNSettings::restrictedTreatment() != 0 || !params) return false;
    // Same rule as the link share check, applied to Open Graph action params.
    return params->appBridgeVersion().has_value();
}

// True only for the value 1, in which case the caller must stop. The handler later gets a null
// call, empty results and the restricted error.
bool SNDialogs::cancelAppCallBecauseOfRestrictedTreatment(const AppCallHandler& handler) {
    if (SNSettings::restrictedTreatment() != 1) return false;
    if (handler)
        dispatch_async(dispatch_get_main_queue(), [handler] { handler(nullptr, Value(), restrictedTreatmentError()); });
    return true;
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithParams(const std::shared_ptr<SNShareDialogParams>& params,
                                                                   const Value& clientState, AppCallHandler handler) {
    // A refusal returns null; the scheduled cancellation is the handler's only answer.
    if (cancelAppCallBecauseOfRestrictedTreatment(handler)) return nullptr;
    std::shared_ptr<SNAppCall> call;
    // A missing version or null params leave `call` null: nothing is dispatched and the handler is
    // never called.
    auto version = params ? params->appBridgeVersion() : std::nullopt;
    if (version) {
        // The "share" method, with the params' arguments and the caller's client state, travels
        // with the call to the other application.
        auto dialog = SNDialogsData::create("share", params->dictionaryMethodArgs());
        dialog->setClientState(clientState);
        // A failed call creation also leaves `call` null and skips dispatch.
        call = SNAppCall::init();
        if (call) {
            call->setDialogData(dialog);
            // The share dialog is dispatched with no session, unlike login.
            SNAppBridge::sharedInstance()->dispatchDialogAppCall(call, *version, nullptr, bridgeHandler(std::move(handler)));
        }
    }
    // "Completed" here means only that a call was created and dispatched, not that the user shared
    // anything.
    logOutcome("fb_dialogs_present_share", call != nullptr);
    return call;
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithOpenGraphActionParams(
    const std::shared_ptr<SNOpenGraphActionShareDialogParams>& params, const Value& clientState,
    AppCallHandler handler) {
    if (cancelAppCallBecauseOfRestrictedTreatment(handler)) return nullptr;
    std::shared_ptr<SNAppCall> call;
    auto version = params ? params->appBridgeVersion() : std::nullopt;
    if (version) {
        // The call is created before validation, so an invalid action still gets a call object
        // that is returned to the caller.
        call = SNAppCall::init();
        if (call) {
            if (auto error = params->validate()) {
                // Invalid parameters are reported at once; nothing goes to the other application.
                if (handler) handler(call, Value(), error);
            } else {
                // Open Graph shares use the "ogshare" method.
                auto dialog = SNDialogsData::create("ogshare", params->dictionaryMethodArgs());
                dialog->setClientState(clientState);
                call->setDialogData(dialog);
                SNAppBridge::sharedInstance()->dispatchDialogAppCall(call, *version, nullptr,
                                                                     bridgeHandler(std::move(handler)));
            }
        }
    }
    // The outcome reflects only whether a call object was created. A call whose params failed
    // validation also counts.
    logOutcome("fb_dialogs_present_share_og", call != nullptr);
    return call;
}

bool SNDialogs::canPresentLoginDialogWithParams(const std::shared_ptr<SNLoginDialogParams>& params) {
    // Beyond the bridge version, login needs an app call to be creatable from the params' session.
    if (SNSettings::restrictedTreatment() != 0 || !params || !params->appBridgeVersion()) return false;
    const auto& session = params->session();
    // The app ID comes from the session when there is one. The URL scheme suffix is passed only
    // when the session has one, so an empty suffix is never sent.
    return SNAppCall::initWithID(std::nullopt, true, session ? std::optional<std::string>(session->appID()) : std::nullopt,
                                 session && session->hasUrlSchemeSuffix()
                                     ? std::optional<std::string>(session->urlSchemeSuffix())
                                     : std::nullopt) != nullptr;
}

std::shared_ptr<SNAppCall> SNDialogs::presentLoginDialogWithParams(const std::shared_ptr<SNLoginDialogParams>& params,
                                                                   const Value& clientState, AppCallHandler handler) {
    if (cancelAppCallBecauseOfRestrictedTreatment(handler)) return nullptr;
    // Null params return null without calling the handler.
    if (!params) return nullptr;
    const auto& session = params->session();
    // Built exactly as in the can-present check, so the two agree on whether a call can be made.
    auto call = SNAppCall::initWithID(
        std::nullopt, true, session ? std::optional<std::string>(session->appID()) : std::nullopt,
        session && session->hasUrlSchemeSuffix() ? std::optional<std::string>(session->urlSchemeSuffix()) : std::nullopt);
    auto version = params->appBridgeVersion();
    // A missing call or version returns null with no event logged and no handler call.
    if (!call || !version) return nullptr;
    auto dialog = SNDialogsData::create("auth3", params->dictionaryMethodArgs());
    dialog->setClientState(clientState);
    call->setDialogData(dialog);
    // The start event records the current time in milliseconds, the call's ID as the action ID,
    // and the default app ID, or an empty string when none is set.
    SNAppEvents::logImplicitEvent(
        "fb_dialogs_native_login_dialog_start", std::nullopt,
        Value::dictionary({{"fb_native_login_dialog_start_time",
                            Value(std::round(static_cast<double>(SNUtility::currentTimeInMilliseconds())))},
                           {"action_id", call->ID()},
                           {"app_id", SNSettings::defaultAppID().value_or("")}}),
        nullptr);
    // Unlike the share paths, login dispatches with the params' session.
    SNAppBridge::sharedInstance()->dispatchDialogAppCall(call, *version, session, bridgeHandler(std::move(handler)));
    return call;
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithLink(const std::shared_ptr<NSURL>& link,
                                                                 AppCallHandler handler) {
    // Only the link is given; every other field is absent and the client state is empty.
    return presentShareDialogWithLink(link, std::nullopt, std::nullopt, std::nullopt, nullptr, Value(),
                                      std::move(handler));
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithLink(const std::shared_ptr<NSURL>& link,
                                                                 const std::optional<std::string>& name,
                                                                 AppCallHandler handler) {
    // Link and name only; caption, description and picture stay absent.
    return presentShareDialogWithLink(link, name, std::nullopt, std::nullopt, nullptr, Value(), std::move(handler));
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithLink(
    const std::shared_ptr<NSURL>& link, const std::optional<std::string>& name,
    const std::optional<std::string>& caption, const std::optional<std::string>& description,
    const std::shared_ptr<NSURL>& picture, const Value& clientState, AppCallHandler handler) {
    // Builds a new params object for each call and sets every field, absent ones included, before
    // using the params route.
    auto params = std::make_shared<SNShareDialogParams>();
    params->setLink(link);
    params->setName(name);
    params->setCaption(caption);
    params->setDescription(description);
    params->setPicture(picture);
    return presentShareDialogWithParams(params, clientState, std::move(handler));
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithOpenGraphAction(
    const std::shared_ptr<SNGraphObject>& action, const std::string& actionType,
    const std::string& previewPropertyName, AppCallHandler handler) {
    // Forwards with an empty client state.
    return presentShareDialogWithOpenGraphAction(action, actionType, previewPropertyName, Value(), std::move(handler));
}

std::shared_ptr<SNAppCall> SNDialogs::presentShareDialogWithOpenGraphAction(
    const std::shared_ptr<SNGraphObject>& action, const std::string& actionType,
    const std::string& previewPropertyName, const Value& clientState, AppCallHandler handler) {
    // Builds the Open Graph params from the action, its type and the preview property name, then
    // validates and dispatches through the params route.
    auto params = std::make_shared<SNOpenGraphActionShareDialogParams>();
    params->setAction(action);
    params->setActionType(actionType);
    params->setPreviewPropertyName(previewPropertyName);
    return presentShareDialogWithOpenGraphActionParams(params, clientState, std::move(handler));
}
