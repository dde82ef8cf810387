#pragma once
// CWAlertPresenter: how the report controller puts its permission question
// on screen. The controller hands over the texts; the presenter makes an
// alert with a cancel button and the other buttons in order, shows it and
// reports the tapped button's index (or a system cancel) back. Every call
// and callback happens on the main thread.

#include <functional>
#include <string>
#include <vector>

struct CWPermissionAlert {
    std::string title;
    std::string message;
    std::string cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;
};

struct CWAlertButtonIndices {
    long cancelButtonIndex = -1;
    // One per entry of otherButtonTitles, in order.
    std::vector<long> otherButtonIndices;
};

class CWAlertPresenter {
public:
    virtual ~CWAlertPresenter() = default;
    // Shows the alert; `clicked` gets the tapped button's index, `cancelled`
    // runs when the system dismisses the alert without a tap.
    virtual CWAlertButtonIndices presentAlert(const CWPermissionAlert& alert, std::function<void(long)> clicked,
                                              std::function<void()> cancelled) = 0;
};
