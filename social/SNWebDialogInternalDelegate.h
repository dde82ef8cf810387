#pragma once
// SNWebDialogInternalDelegate: stands between one web dialog and the caller
// of SNWebDialogs. It hears the dialog's callbacks, turns the first of them
// into the one call of the caller's delegate (will dismiss) and handler, and
// keeps itself alive while its dialog is up: the reference to itself is let
// go at the end of the run-loop turn in which the dialog ended.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "social/SNDialog.h"
#include "social/SNWebDialogs.h"

class SNSession;

class SNWebDialogInternalDelegate final : public NSObject, public SNDialogDelegate {
    struct Passkey {};

public:
    explicit SNWebDialogInternalDelegate(Passkey) {}
    ~SNWebDialogInternalDelegate() override;
    static std::shared_ptr<SNWebDialogInternalDelegate> create();

    bool isSelfRetained() const { return selfReference_ != nullptr; }
    const SNWebDialogHandler& handler() const { return handler_; }
    void setHandler(SNWebDialogHandler handler) { handler_ = std::move(handler); }
    const std::shared_ptr<SNDialog>& dialog() const { return dialog_; }
    void setDialog(std::shared_ptr<SNDialog> dialog) { dialog_ = std::move(dialog); }
    const std::string& dialogMethod() const { return dialogMethod_; }
    void setDialogMethod(std::string method) { dialogMethod_ = std::move(method); }
    const Value& parameters() const { return parameters_; }
    void setParameters(Value parameters) { parameters_ = std::move(parameters); }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(std::shared_ptr<SNSession> session) { session_ = std::move(session); }
    std::shared_ptr<SNWebDialogsDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNWebDialogsDelegate>& delegate) { delegate_ = delegate; }

    void goRetainYourself();
    void releaseSelfIfNeeded();
    void completeWithResult(SNWebDialogResult result, std::shared_ptr<NSURL> url, std::shared_ptr<NSError> error);

    void dialogCompleteWithUrl(const std::shared_ptr<NSURL>& url) override;
    void dialogDidNotCompleteWithUrl(const std::shared_ptr<NSURL>& url) override;
    void dialogDidComplete(SNDialog& dialog) override;
    void dialogDidNotComplete(SNDialog& dialog) override;
    void dialogDidFailWithError(SNDialog& dialog, const std::shared_ptr<NSError>& error) override;
    bool dialogShouldOpenURLInExternalBrowser(SNDialog& dialog, const std::shared_ptr<NSURL>& url) override;

private:
    std::shared_ptr<SNWebDialogInternalDelegate> selfReference_;
    SNWebDialogHandler handler_;
    std::shared_ptr<SNDialog> dialog_;
    std::string dialogMethod_;
    Value parameters_ = Value::dictionary();
    std::shared_ptr<SNSession> session_;
    std::weak_ptr<SNWebDialogsDelegate> delegate_;
};
