#pragma once
// MFMessageComposeViewController: the system's text-message composer. This
// platform sends no text messages: canSendText answers no, and a composer
// presented all the same reports MessageComposeResultFailed to its delegate
// on the main queue once it appeared (without a delegate it dismisses
// itself). Main thread only; made with std::make_shared; the delegate is held
// weakly.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"

class MFMessageComposeViewController;

enum MessageComposeResult : long {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewController(MFMessageComposeViewController& controller, MessageComposeResult result) {
        (void)controller;
        (void)result;
    }
};

class MFMessageComposeViewController : public UIViewController {
public:
    MFMessageComposeViewController();
    ~MFMessageComposeViewController() override;

    static bool canSendText() { return false; }

    std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_.lock(); }
    void setMessageComposeDelegate(const std::shared_ptr<MFMessageComposeViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const std::vector<std::string>& recipients() const { return recipients_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::string& body() const { return body_; }
    void setBody(std::string body) { body_ = std::move(body); }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate_;
    std::vector<std::string> recipients_;
    std::string body_;
    bool reported_ = false;
};
