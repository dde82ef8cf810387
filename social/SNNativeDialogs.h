/*
 * Declares static share-sheet calls whose handler takes the result as a long. Each call is
 * converted to SNDialogs's handler type and passed on, and the deleted constructor keeps the class
 * from ever being instantiated.
 */
#pragma once
// SNNativeDialogs: the older front of the system's share sheet; every
// operation forwards to SNDialogs. Class operations; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "social/SNDialogs.h"

// Holds no state: every member is static.
class SNNativeDialogs {
public:
    // Deleted so the class serves only as a scope for its static calls.
    SNNativeDialogs() = delete;

    using ShareDialogHandler = std::function<void(long result, const std::shared_ptr<NSError>& error)>;

    // Shares one image and one URL and returns what the matching SNDialogs overload returns.
    static bool presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                              const std::optional<std::string>& initialText,
                                              const std::shared_ptr<UIImage>& image, const std::shared_ptr<NSURL>& url,
                                              ShareDialogHandler handler);
    // List form of the call above; the vectors are passed on to SNDialogs by reference.
    static bool presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                              const std::optional<std::string>& initialText,
                                              const std::vector<std::shared_ptr<UIImage>>& images,
                                              const std::vector<std::shared_ptr<NSURL>>& urls,
                                              ShareDialogHandler handler);
    // Same as the list form, but the sheet is tied to the given session.
    static bool presentShareDialogModallyFrom(const std::shared_ptr<UIViewController>& viewController,
                                              const std::shared_ptr<SNSession>& session,
                                              const std::optional<std::string>& initialText,
                                              const std::vector<std::shared_ptr<UIImage>>& images,
                                              const std::vector<std::shared_ptr<NSURL>>& urls,
                                              ShareDialogHandler handler);
    // Lets a caller check before presenting whether SNDialogs can show the sheet for this session.
    static bool canPresentShareDialogWithSession(const std::shared_ptr<SNSession>& session);
    // A handler of the same shape passing result and error on (empty for empty).
    static SNDialogs::OSIntegratedShareDialogHandler handlerFromHandler(ShareDialogHandler handler);
};
