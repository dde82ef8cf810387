/*
 * Presents a form sheet showing one status line. When it first appears, it hands the composed
 * message to MailHandOff and reports the outcome. Until then the body and attachments only gather
 * in message_. The result goes to the mailComposeDelegate on the main queue; without a delegate,
 * the controller dismisses itself.
 */
#include "platform/system/MFMailComposeViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/system/SystemSheetView.h"

namespace {

std::shared_ptr<NSError> mailError(long code, const std::string& description) {
    return NSError::errorWithDomain(MFMailComposeErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, Value(description)}}));
}

}  // namespace

MFMailComposeViewController::MFMailComposeViewController() { setModalPresentationStyle(UIModalPresentationFormSheet); }

MFMailComposeViewController::~MFMailComposeViewController() = default;

bool MFMailComposeViewController::canSendMail() { return MailHandOff::isAvailable(); }

void MFMailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    message_.body = std::move(body);
    message_.bodyIsHTML = isHTML;
}

void MFMailComposeViewController::addAttachmentData(NSData data, std::string mimeType, std::string fileName) {
    message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

void MFMailComposeViewController::loadView() {
    setView(std::make_shared<SystemSheetView>(canSendMail() ? "Handing the message to your mail program."
                                                            : "This device is not set up to send mail."));
}

void MFMailComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // reported_ keeps the hand-off and the report to the first appearance only.
    if (reported_) return;
    reported_ = true;
    if (!canSendMail()) {
        finish(MFMailComposeResultFailed, mailError(MFMailComposeErrorCodeSendFailed, "Mail is not set up on this device."));
        return;
    }
    if (!MailHandOff::handOff(message_)) {
        finish(MFMailComposeResultFailed,
               mailError(MFMailComposeErrorCodeSaveFailed, "The message could not be handed to the mail program."));
        return;
    }
    // The result is Saved, not Sent: the message was only handed to the mail program.
    finish(MFMailComposeResultSaved, nullptr);
}

void MFMailComposeViewController::finish(MFMailComposeResult result, std::shared_ptr<NSError> error) {
    // The block holds a shared pointer to the controller, which keeps it alive until the report
    // runs; this requires the controller to be owned by a shared_ptr. Posting to the main queue
    // also delivers the report only after viewDidAppear has returned.
    auto self = sharedFromThis<MFMailComposeViewController>();
    dispatch_async(dispatch_get_main_queue(), [self, result, error] {
        if (auto delegate = self->mailComposeDelegate())
            delegate->mailComposeController(*self, result, error);
        else
            self->dismissViewControllerAnimated(true);
    });
}
