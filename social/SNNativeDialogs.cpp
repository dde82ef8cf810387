/*
 * Forwards each share-sheet call to SNDialogs, changing only the completion handler.
 * handlerFromHandler wraps the caller's handler so that it receives the result as a plain long
 * instead of SNDialogs's result enum. The three present overloads differ only in whether they take
 * one image and URL or lists of them, and whether they name a session. Each one returns
 * SNDialogs's answer as it is.
 */
#include "social/SNNativeDialogs.h"

bool SNNativeDialogs::presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                    const std::optional<std::string>& initialText,
                                                    const std::shared_ptr<UIImage>& image,
                                                    const std::shared_ptr<NSURL>& url, ShareDialogHandler handler) {
    // The handler is moved into the wrapper, so the caller's copy is not used after this call.
    return SNDialogs::presentOSIntegratedShareDialogModallyFrom(viewController, initialText, image, url,
                                                                handlerFromHandler(std::move(handler)));
}

bool SNNativeDialogs::presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                    const std::optional<std::string>& initialText,
                                                    const std::vector<std::shared_ptr<UIImage>>& images,
                                                    const std::vector<std::shared_ptr<NSURL>>& urls,
                                                    ShareDialogHandler handler) {
    return SNDialogs::presentOSIntegratedShareDialogModallyFrom(viewController, initialText, images, urls,
                                                                handlerFromHandler(std::move(handler)));
}

bool SNNativeDialogs::presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                                    const std::shared_ptr<SNSession>& session,
                                                    const std::optional<std::string>& initialText,
                                                    const std::vector<std::shared_ptr<UIImage>>& images,
                                                    const std::vector<std::shared_ptr<NSURL>>& urls,
                                                    ShareDialogHandler handler) {
    // The session is passed on so SNDialogs can share through it and not through any other
    // session.
    return SNDialogs::presentOSIntegratedShareDialogModallyFrom(viewController, session, initialText, images, urls,
                                                                handlerFromHandler(std::move(handler)));
}

// Only a query: nothing is shown and no handler is involved.
bool SNNativeDialogs::canPresentShareDialogWithSession(const std::shared_ptr<SNSession>& session) {
    return SNDialogs::canPresentOSIntegratedShareDialogWithSession(session);
}

// Turns the caller's long-result handler into the handler type SNDialogs expects.
SNDialogs::OSIntegratedShareDialogHandler SNNativeDialogs::handlerFromHandler(ShareDialogHandler handler) {
    // An empty handler becomes an empty result, so SNDialogs receives no handler at all instead of
    // a wrapper around an empty function.
    if (!handler) return nullptr;
    // The lambda owns the moved handler and keeps it alive for as long as SNDialogs keeps the
    // wrapper.
    return [handler = std::move(handler)](SNOSIntegratedShareDialogResult result, const std::shared_ptr<NSError>& error) {
        // The enum is cast to long, so the caller gets the numeric value of
        // SNOSIntegratedShareDialogResult and the error pointer as it arrived.
        handler(static_cast<long>(result), error);
    };
}
