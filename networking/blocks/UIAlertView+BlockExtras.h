#pragma once
// Block extras of the alert view: a block per button, run after the
// delegate's click message; blocks for showing and dismissing; a one-call
// alert with a handler. Everything lives on the alert's dynamic delegate
// (BDDynamicUIAlertViewDelegate), which any delegate set through the
// ordinary property still stands behind. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"

struct UIAlertViewBlockExtras {
    using ButtonHandler = std::function<void()>;
    using AlertBlock = std::function<void(UIAlertView* alertView)>;
    using DismissBlock = std::function<void(UIAlertView* alertView, long buttonIndex)>;
    using EnableBlock = std::function<bool(UIAlertView* alertView)>;

    // Shows an alert whose handler hears which button dismissed it. With
    // neither cancel nor other titles it gets one button, the localized "Dismiss".
    static std::shared_ptr<UIAlertView> showAlertViewWithTitle(const std::string& title, const std::string& message,
                                                               const std::string& cancelButtonTitle,
                                                               const std::vector<std::string>& otherButtonTitles,
                                                               DismissBlock handler);
    // An alert without buttons, routed through its dynamic delegate.
    static std::shared_ptr<UIAlertView> alertViewWithTitle(const std::string& title, const std::string& message = "");

    static long addButtonWithTitle(UIAlertView& alert, const std::string& title, ButtonHandler handler);
    // An empty title becomes the localized "Cancel".
    static long setCancelButtonWithTitle(UIAlertView& alert, const std::string& title, ButtonHandler handler);
    // An empty handler removes the button's handler.
    static void setHandler(UIAlertView& alert, ButtonHandler handler, long buttonIndex);
    static ButtonHandler handlerForButtonAtIndex(UIAlertView& alert, long buttonIndex);
    static ButtonHandler cancelBlock(UIAlertView& alert);
    // Without a cancel button, a block adds a "Cancel" button for itself.
    static void setCancelBlock(UIAlertView& alert, ButtonHandler handler);

    static AlertBlock willShowBlock(UIAlertView& alert);
    static void setWillShowBlock(UIAlertView& alert, AlertBlock block);
    static AlertBlock didShowBlock(UIAlertView& alert);
    static void setDidShowBlock(UIAlertView& alert, AlertBlock block);
    static DismissBlock willDismissBlock(UIAlertView& alert);
    static void setWillDismissBlock(UIAlertView& alert, DismissBlock block);
    static DismissBlock didDismissBlock(UIAlertView& alert);
    static void setDidDismissBlock(UIAlertView& alert, DismissBlock block);
    static EnableBlock shouldEnableFirstOtherButtonBlock(UIAlertView& alert);
    static void setShouldEnableFirstOtherButtonBlock(UIAlertView& alert, EnableBlock block);
};
