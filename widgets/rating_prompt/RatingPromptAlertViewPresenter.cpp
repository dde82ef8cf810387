/*
 * Shows the rating question as an alert view and reports the dismissing button to the caller's
 * callback. showAlert stores the callback in a fresh AlertViewPrompt, builds the alert view with
 * that prompt as its delegate, shows it and returns the prompt as the handle the rating prompt
 * keeps.
 */
#include "widgets/rating_prompt/RatingPromptAlertViewPresenter.h"

#include "platform/ui/UIAlertView.h"

namespace {

// The shown alert view, and its delegate passing the dismissal on.
class AlertViewPrompt final : public RatingPromptAlert, public UIAlertViewDelegate {
public:
    // Without an alert view the prompt counts as hidden, and dismissing does nothing.
    bool isVisible() const override { return alertView && alertView->isVisible(); }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated) override {
        if (alertView) alertView->dismissWithClickedButtonIndex(buttonIndex, animated);
    }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long buttonIndex) override {
        if (didDismiss) didDismiss(buttonIndex);
    }

    std::shared_ptr<UIAlertView> alertView;
    std::function<void(long)> didDismiss;
};

}  // namespace

std::shared_ptr<RatingPromptAlert> RatingPromptAlertViewPresenter::showAlert(
    const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
    const std::vector<std::string>& otherButtonTitles, std::function<void(long buttonIndex)> didDismiss) {
    auto prompt = std::make_shared<AlertViewPrompt>();
    // Stored before the view exists and shows, so any dismissal finds it in place.
    prompt->didDismiss = std::move(didDismiss);
    prompt->alertView = std::make_shared<UIAlertView>(title, message, prompt, cancelButtonTitle, otherButtonTitles);
    prompt->alertView->show();
    return prompt;
}
