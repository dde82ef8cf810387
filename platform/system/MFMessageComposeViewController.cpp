/*
 * Shows a sheet saying text messages cannot be sent and, the first time it appears, queues one
 * report on the main queue: MessageComposeResultFailed to a live delegate, otherwise its own
 * animated dismissal.
 */
#include "platform/system/MFMessageComposeViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/system/SystemSheetView.h"

MFMessageComposeViewController::MFMessageComposeViewController() {
    setModalPresentationStyle(UIModalPresentationFormSheet);
}

MFMessageComposeViewController::~MFMessageComposeViewController() = default;

void MFMessageComposeViewController::loadView() {
    setView(std::make_shared<SystemSheetView>("This device cannot send text messages."));
}

void MFMessageComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (reported_) return;
    reported_ = true;
    // The block holds a strong reference, so the controller stays alive until the report has run.
    auto self = sharedFromThis<MFMessageComposeViewController>();
    dispatch_async(dispatch_get_main_queue(), [self] {
        if (auto delegate = self->messageComposeDelegate())
            delegate->messageComposeViewController(*self, MessageComposeResultFailed);
        else
            self->dismissViewControllerAnimated(true);
    });
}
