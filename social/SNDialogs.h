#pragma once
// SNDialogs: the dialogs shown outside the application's own web views: the
// system's integrated share sheet for the network, and the share, Open Graph
// share and login dialogs of the network's own application, reached through
// the app bridge. Each answers whether it can be shown and, when asked to
// show itself where it cannot (no such application or sheet, restricted
// treatment), declines: nil or NO, and where a handler is given, an error.
//
// Class operations; main thread only. Handlers of refusals for restricted
// treatment and of bridge answers run on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

class NSURL;
class SLComposeViewController;
class SNAppCall;
class SNGraphObject;
class SNLoginDialogParams;
class SNOpenGraphActionShareDialogParams;
class SNSession;
class SNShareDialogParams;
class UIImage;
class UIViewController;

enum SNOSIntegratedShareDialogResult : long {
    SNOSIntegratedShareDialogResultSucceeded = 0,
    SNOSIntegratedShareDialogResultCancelled = 1,
    SNOSIntegratedShareDialogResultError = 2,
};

class SNDialogs {
public:
    SNDialogs() = delete;

    using OSIntegratedShareDialogHandler =
        std::function<void(SNOSIntegratedShareDialogResult result, const std::shared_ptr<NSError>& error)>;
    using AppCallHandler = std::function<void(const std::shared_ptr<SNAppCall>& call, const Value& results,
                                              const std::shared_ptr<NSError>& error)>;

    // ---- The system's share sheet ----
    static bool canPresentOSIntegratedShareDialogWithSession(const std::shared_ptr<SNSession>& session);
    static bool presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::optional<std::string>& initialText,
                                                          const std::shared_ptr<UIImage>& image,
                                                          const std::shared_ptr<NSURL>& url,
                                                          OSIntegratedShareDialogHandler handler);
    static bool presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::optional<std::string>& initialText,
                                                          const std::vector<std::shared_ptr<UIImage>>& images,
                                                          const std::vector<std::shared_ptr<NSURL>>& urls,
                                                          OSIntegratedShareDialogHandler handler);
    static bool presentOSIntegratedShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                          const std::shared_ptr<SNSession>& session,
                                                          const std::optional<std::string>& initialText,
                                                          const std::vector<std::shared_ptr<UIImage>>& images,
                                                          const std::vector<std::shared_ptr<NSURL>>& urls,
                                                          OSIntegratedShareDialogHandler handler);
    static std::shared_ptr<SLComposeViewController> composeViewControllerWithSession(
        const std::shared_ptr<SNSession>& session, const OSIntegratedShareDialogHandler& handler);
    static std::shared_ptr<NSError> createError(const std::string& reason, const std::shared_ptr<SNSession>& session);

    // ---- The network's application ----
    static bool canPresentShareDialogWithParams(const std::shared_ptr<SNShareDialogParams>& params);
    static bool canPresentShareDialogWithOpenGraphActionParams(
        const std::shared_ptr<SNOpenGraphActionShareDialogParams>& params);
    static std::shared_ptr<SNAppCall> presentShareDialogWithParams(const std::shared_ptr<SNShareDialogParams>& params,
                                                                   const Value& clientState, AppCallHandler handler);
    static std::shared_ptr<SNAppCall> presentShareDialogWithOpenGraphActionParams(
        const std::shared_ptr<SNOpenGraphActionShareDialogParams>& params, const Value& clientState,
        AppCallHandler handler);

    // The login dialog also needs the login scheme registered, so that its answer can come back.
    static bool canPresentLoginDialogWithParams(const std::shared_ptr<SNLoginDialogParams>& params);
    static std::shared_ptr<SNAppCall> presentLoginDialogWithParams(const std::shared_ptr<SNLoginDialogParams>& params,
                                                                   const Value& clientState, AppCallHandler handler);

    static std::shared_ptr<SNAppCall> presentShareDialogWithLink(const std::shared_ptr<NSURL>& link,
                                                                 AppCallHandler handler);
    static std::shared_ptr<SNAppCall> presentShareDialogWithLink(const std::shared_ptr<NSURL>& link,
                                                                 const std::optional<std::string>& name,
                                                                 AppCallHandler handler);
    static std::shared_ptr<SNAppCall> presentShareDialogWithLink(
        const std::shared_ptr<NSURL>& link, const std::optional<std::string>& name,
        const std::optional<std::string>& caption, const std::optional<std::string>& description,
        const std::shared_ptr<NSURL>& picture, const Value& clientState, AppCallHandler handler);
    static std::shared_ptr<SNAppCall> presentShareDialogWithOpenGraphAction(
        const std::shared_ptr<SNGraphObject>& action, const std::string& actionType,
        const std::string& previewPropertyName, AppCallHandler handler);
    static std::shared_ptr<SNAppCall> presentShareDialogWithOpenGraphAction(
        const std::shared_ptr<SNGraphObject>& action, const std::string& actionType,
        const std::string& previewPropertyName, const Value& clientState, AppCallHandler handler);

    // True under restricted treatment 1; the handler then hears error 15 later, on the main queue.
    static bool cancelAppCallBecauseOfRestrictedTreatment(const AppCallHandler& handler);
};
