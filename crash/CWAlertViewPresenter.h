#pragma once
// CWAlertViewPresenter: puts the report controller's permission question on
// screen as an alert view: the cancel button first (index 0), then the
// other buttons in order. A tap is passed on as its button index; the
// system's cancel is passed on as a cancel, not as a tap on "Don't Send", so
// the reports stay for the next start. Main thread only. The presenter keeps
// the alert's delegate alive until the alert has gone.

#include <memory>

#include "crash/CWAlertPresenter.h"

class UIAlertView;

class CWAlertViewPresenter final : public CWAlertPresenter {
public:
    CWAlertButtonIndices presentAlert(const CWPermissionAlert& alert, std::function<void(long)> clicked,
                                      std::function<void()> cancelled) override;
    // The alert on screen; nullptr when none.
    std::shared_ptr<UIAlertView> currentAlert() const;

private:
    class Bridge;
    std::shared_ptr<Bridge> bridge_;
};
