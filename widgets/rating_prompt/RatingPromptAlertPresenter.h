#pragma once
// RatingPromptAlertPresenter: how the rating prompt puts its three-button
// alert on screen. The application's presenter shows an alert view; tests
// put a fake in its place and answer for the user.
//
// Main thread only. The presenter keeps the alert alive while it shows and
// reports the button that dismissed it through `didDismiss` (index 0 is the
// cancel button, then the other buttons in order; -1 when dismissed by program).

#include <functional>
#include <memory>
#include <string>
#include <vector>

class RatingPromptAlert {
public:
    virtual ~RatingPromptAlert() = default;
    virtual bool isVisible() const = 0;
    virtual void dismissWithClickedButtonIndex(long buttonIndex, bool animated) = 0;
};

class RatingPromptAlertPresenter {
public:
    virtual ~RatingPromptAlertPresenter() = default;
    virtual std::shared_ptr<RatingPromptAlert> showAlert(const std::string& title, const std::string& message,
                                                         const std::string& cancelButtonTitle,
                                                         const std::vector<std::string>& otherButtonTitles,
                                                         std::function<void(long buttonIndex)> didDismiss) = 0;
};
