#pragma once
// SNLoginDialog: the web dialog of the network's login page ("oauth"). It
// reads the access token and its lifetime out of the page's success URL and
// tells its login delegate: a token means a login; a success without a token,
// or a cancel, means a cancelled login; a failed page load a login that was
// not cancelled. The login delegate is held weakly. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/Value.h"
#include "social/SNDialog.h"

class SNLoginDialogDelegate {
public:
    virtual ~SNLoginDialogDelegate() = default;
    // expirationDate: none when the page gave no lifetime; params: the success URL's query.
    virtual void fbDialogLogin(const std::string& accessToken, const std::optional<NSDate>& expirationDate,
                               const Value& params) = 0;
    virtual void fbDialogNotLogin(bool cancelled) = 0;
};

class SNLoginDialog final : public SNDialog {
public:
    explicit SNLoginDialog(Passkey passkey) : SNDialog(passkey) {}

    static std::shared_ptr<SNLoginDialog> create(std::string serverURL, Value loginParams,
                                                 const std::shared_ptr<SNLoginDialogDelegate>& delegate);

    std::shared_ptr<SNLoginDialogDelegate> loginDelegate() const { return loginDelegate_.lock(); }

    void dialogDidSucceed(const std::shared_ptr<NSURL>& url) override;
    void dialogDidCancel(const std::shared_ptr<NSURL>& url) override;
    void didFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

private:
    std::weak_ptr<SNLoginDialogDelegate> loginDelegate_;
};
