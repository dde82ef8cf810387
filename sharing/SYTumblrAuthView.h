#pragma once
// SYTumblrAuthView: asks for the Tumblr e-mail and password and checks them
// with the service's authenticate endpoint (over https). A 200 reply hands
// the pair to the delegate; a 403 shows "Authentication Failed"; any other
// error reply shows the service's message; a lost connection shows the
// kit's network alert. A reply is read up to kURLParsedResponseMaximumLength:
// one announced or found longer is not read on, and the check ends as on a
// lost connection, whatever its status. The fields are disabled while the
// check runs.
//
// Main thread only; made with create(). The delegate is held weakly; the
// running connection holds the view until it ends or is cancelled.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/ui/UIScrollView.h"

class NSURLConnection;
class SYTumblrAuthView;
class UIButton;
class UITextField;

class SYTumblrAuthDelegate {
public:
    virtual ~SYTumblrAuthDelegate() = default;
    virtual void tumblrAuthViewDidLogin(SYTumblrAuthView& view, const std::string& userName,
                                        const std::string& password) = 0;
};

class SYTumblrAuthView final : public UIScrollView, public NSURLConnectionDelegate {
    struct Passkey {};

public:
    static std::shared_ptr<SYTumblrAuthView> create(CGRect frame);
    SYTumblrAuthView(Passkey, CGRect frame);
    ~SYTumblrAuthView() override;

    std::shared_ptr<SYTumblrAuthDelegate> tumblrAuthDelegate() const { return tumblrAuthDelegate_.lock(); }
    void setTumblrAuthDelegate(const std::shared_ptr<SYTumblrAuthDelegate>& delegate) { tumblrAuthDelegate_ = delegate; }
    const std::shared_ptr<UITextField>& emailTextField() const { return emailTextField_; }
    const std::shared_ptr<UITextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<UIButton>& loginButton() const { return loginButton_; }
    bool isChecking() const { return currentConnection_ != nullptr; }

    void setUpSubViewInFrame(CGRect frame);
    // Whether the e-mail (trimmed) and the password are both given.
    bool validateFields() const;
    void clickedLogin();
    // Stops a running check.
    void cancel();
    // The e-mail field takes the keyboard once the view is on screen.
    void didMoveToWindow() override;

    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

    // The form body "email=...&password=...", each value form-encoded.
    static std::string loginBody(const std::string& email, const std::string& password);

private:
    void setFieldsEnabled(bool enabled);
    // Stops a reply past the limit; called in a delegate call.
    void replyTooLong(NSURLConnection& connection);

    std::shared_ptr<UITextField> emailTextField_;
    std::shared_ptr<UITextField> passwordTextField_;
    std::shared_ptr<UIButton> loginButton_;
    NSData receivedData_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSURLConnection> currentConnection_;
    std::weak_ptr<SYTumblrAuthDelegate> tumblrAuthDelegate_;
    int32_t responseStatusCode_ = 0;
};
