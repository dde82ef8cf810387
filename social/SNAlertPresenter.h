#pragma once
// SNAlertPresenter: how the client shows the user an alert (a title, a
// message and one button) without knowing the user interface. The
// application registers a presenter that puts up its alert view; until one
// is registered, alerts are logged and dismissed at once so that nothing
// waits for a tap that can never come. Called on the main thread; the
// presenter calls `dismissed` (once, on the main thread) when the user closes it.

#include <functional>
#include <memory>
#include <string>

class SNAlertPresenter {
public:
    virtual ~SNAlertPresenter() = default;
    virtual void showAlert(const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
                           std::function<void()> dismissed) = 0;

    static void setSharedPresenter(std::shared_ptr<SNAlertPresenter> presenter);
    static std::shared_ptr<SNAlertPresenter> sharedPresenter();
};
