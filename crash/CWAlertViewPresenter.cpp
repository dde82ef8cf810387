/*
 * Shows a permission alert through a Bridge that acts as the alert view's delegate. The Bridge
 * forwards taps and system cancels to the caller's callbacks and holds the view until it is
 * dismissed, while the presenter holds the Bridge.
 */
#include "crash/CWAlertViewPresenter.h"

#include "platform/ui/UIAlertView.h"

class CWAlertViewPresenter::Bridge final : public UIAlertViewDelegate {
public:
    Bridge(std::function<void(long)> clicked, std::function<void()> cancelled)
        : clicked_(std::move(clicked)), cancelled_(std::move(cancelled)) {}

    void alertViewClickedButtonAtIndex(UIAlertView&, long buttonIndex) override {
        if (clicked_) clicked_(buttonIndex);
    }
    void alertViewCancel(UIAlertView&) override {
        if (cancelled_) cancelled_();
    }
    // Ends the Bridge's hold on the view once it is off screen, after which currentAlert returns
    // nullptr.
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long) override { alert.reset(); }

    std::shared_ptr<UIAlertView> alert;

private:
    std::function<void(long)> clicked_;
    std::function<void()> cancelled_;
};

CWAlertButtonIndices CWAlertViewPresenter::presentAlert(const CWPermissionAlert& alert,
                                                        std::function<void(long)> clicked,
                                                        std::function<void()> cancelled) {
    // Replacing bridge_ drops the presenter's own reference to any earlier Bridge and its
    // callbacks.
    bridge_ = std::make_shared<Bridge>(std::move(clicked), std::move(cancelled));
    auto view = std::make_shared<UIAlertView>(alert.title, alert.message, bridge_, alert.cancelButtonTitle);
    CWAlertButtonIndices indices;
    // Read before any other button is added, so it reflects only the cancel button's place.
    indices.cancelButtonIndex = view->cancelButtonIndex();
    // The returned indices follow otherButtonTitles in order, which lets the caller map a tapped
    // index back to a title.
    for (const std::string& title : alert.otherButtonTitles) indices.otherButtonIndices.push_back(view->addButtonWithTitle(title));
    // Set before show() so the view has an owner for as long as it can be on screen.
    bridge_->alert = view;
    view->show();
    return indices;
}

std::shared_ptr<UIAlertView> CWAlertViewPresenter::currentAlert() const { return bridge_ ? bridge_->alert : nullptr; }
