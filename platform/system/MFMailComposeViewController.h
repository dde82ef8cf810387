#pragma once
// MFMailComposeViewController: the system's mail composer. The application
// fills in recipients, subject, body and attachments and presents it; the
// composer tells its mail delegate how it ended and leaves dismissing to it.
//
// This platform has no mail account of its own: canSendMail answers no,
// unless the desktop host enabled handing mail to the desktop's mail program
// (MailHandOff.h) and that program is installed. Presented then, the
// composer hands the message over as it appears and reports
// MFMailComposeResultSaved (the message waits in the desktop's mail program;
// nothing here knows whether it is ever sent). Presented when mail cannot be
// sent, or when the hand-off fails, it reports MFMailComposeResultFailed with
// an error. The report comes on the main queue after the composer appeared;
// a composer without a delegate dismisses itself, so it never stays on
// screen with no way out.
//
// Main thread only; made with std::make_shared; the delegate is held weakly.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/system/MailHandOff.h"
#include "platform/ui/UIViewController.h"

class MFMailComposeViewController;
class NSError;

enum MFMailComposeResult : long {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum MFMailComposeErrorCode : long {
    MFMailComposeErrorCodeSaveFailed = 0,
    MFMailComposeErrorCodeSendFailed = 1,
};

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                                       const std::shared_ptr<NSError>& error) {
        (void)controller;
        (void)result;
        (void)error;
    }
};

class MFMailComposeViewController : public UIViewController {
public:
    MFMailComposeViewController();
    ~MFMailComposeViewController() override;

    static bool canSendMail();

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(const std::shared_ptr<MFMailComposeViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    void setToRecipients(std::vector<std::string> recipients) { message_.toRecipients = std::move(recipients); }
    void setCcRecipients(std::vector<std::string> recipients) { message_.ccRecipients = std::move(recipients); }
    void setBccRecipients(std::vector<std::string> recipients) { message_.bccRecipients = std::move(recipients); }
    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(NSData data, std::string mimeType, std::string fileName);

    const MailHandOff::Message& message() const { return message_; }
    bool isHTML() const { return message_.bodyIsHTML; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void finish(MFMailComposeResult result, std::shared_ptr<NSError> error);

    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
    MailHandOff::Message message_;
    bool reported_ = false;
};
