/*
 * Bridges one SNDialog to an SNWebDialogs caller. create makes it under shared ownership, and
 * goRetainYourself keeps it alive on its own reference while the dialog is up. The two URL
 * callbacks only report a result. The three dialog callbacks report a result and then release
 * everything. completeWithResult tells the weak delegate and the handler, clearing each before or
 * after its call so neither is reached twice.
 */
#include "social/SNWebDialogInternalDelegate.h"

#include "platform/foundation/Dispatch.h"

std::shared_ptr<SNWebDialogInternalDelegate> SNWebDialogInternalDelegate::create() {
    return std::make_shared<SNWebDialogInternalDelegate>(Passkey{});
}

SNWebDialogInternalDelegate::~SNWebDialogInternalDelegate() {
    handler_ = nullptr;
    // Detaches from the dialog so the dialog no longer points at this object.
    if (dialog_) dialog_->setDelegate(nullptr);
}

void SNWebDialogInternalDelegate::goRetainYourself() {
    // Repeated calls keep the first reference; sharedFromThis needs the shared ownership that
    // create provides.
    if (!selfReference_) selfReference_ = sharedFromThis<SNWebDialogInternalDelegate>();
}

void SNWebDialogInternalDelegate::releaseSelfIfNeeded() {
    handler_ = nullptr;
    delegate_.reset();
    if (dialog_) {
        dialog_->setDelegate(nullptr);
        dialog_ = nullptr;
    }
    if (selfReference_) {
        // Let go once the dialog's callback that got here has returned.
        dispatch_async(dispatch_get_main_queue(), [reference = std::move(selfReference_)] {});
        selfReference_ = nullptr;
    }
}

void SNWebDialogInternalDelegate::completeWithResult(SNWebDialogResult result, std::shared_ptr<NSURL> url,
                                                     std::shared_ptr<NSError> error) {
    // The delegate or handler may drop the last outside reference; this keeps the object alive
    // until the method returns.
    auto keep = sharedFromThis<SNWebDialogInternalDelegate>();
    if (auto delegate = delegate_.lock()) {
        delegate->webDialogsWillDismissDialog(dialogMethod_, parameters_, session_, result, url, error);
        // A later callback of the same dialog does not tell the delegate again.
        delegate_.reset();
    }
    if (handler_) {
        // Cleared before the call, so a handler that shows another dialog cannot be called twice.
        auto handler = std::move(handler_);
        handler_ = nullptr;
        handler(result, url, error);
    }
}

// Keeps the self reference; only the three dialog callbacks below release it.
void SNWebDialogInternalDelegate::dialogCompleteWithUrl(const std::shared_ptr<NSURL>& url) {
    completeWithResult(SNWebDialogResultDialogCompleted, url, nullptr);
}

void SNWebDialogInternalDelegate::dialogDidNotCompleteWithUrl(const std::shared_ptr<NSURL>& url) {
    completeWithResult(SNWebDialogResultDialogNotCompleted, url, nullptr);
}

void SNWebDialogInternalDelegate::dialogDidComplete(SNDialog&) {
    completeWithResult(SNWebDialogResultDialogCompleted, nullptr, nullptr);
    releaseSelfIfNeeded();
}

void SNWebDialogInternalDelegate::dialogDidNotComplete(SNDialog&) {
    completeWithResult(SNWebDialogResultDialogNotCompleted, nullptr, nullptr);
    releaseSelfIfNeeded();
}

// A failure is reported as not completed, with the error passed on.
void SNWebDialogInternalDelegate::dialogDidFailWithError(SNDialog&, const std::shared_ptr<NSError>& error) {
    completeWithResult(SNWebDialogResultDialogNotCompleted, nullptr, error);
    releaseSelfIfNeeded();
}

bool SNWebDialogInternalDelegate::dialogShouldOpenURLInExternalBrowser(SNDialog&, const std::shared_ptr<NSURL>& url) {
    if (auto delegate = delegate_.lock()) return delegate->webDialogsDialog(dialogMethod_, parameters_, session_, url);
    // With no live delegate, every URL opens in the external browser.
    return true;
}
