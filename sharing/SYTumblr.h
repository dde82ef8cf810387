#pragma once
// SYTumblr: the kit's own Tumblr sharer: posts an image item as a photo
// post with caption and tags through the service's e-mail-and-password
// write interface. Without stored credentials it shows SYTumblrAuthView;
// once they check out it keeps them (the e-mail in the user defaults under
// "TumblrUsername", the password in the keychain, never in the defaults)
// and shows SYTumblrMessageView; Publish uploads the post.
//
// A post is finished only when the service answers with a success status;
// an error reply shows the service's message, a lost connection the kit's
// network alert, and in both cases the composer comes back. A reply is read
// up to kURLParsedResponseMaximumLength: one announced or found longer is
// not read on, and the post ends as on a lost connection, unless its status
// already said the post went up, which still counts as shared. logout()
// removes both credentials. Requests go over https to the host in the core
// controller's settings.
//
// Main thread only; made with std::make_shared.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "sharing/SYSharer.h"
#include "sharing/SYTumblrAuthView.h"
#include "sharing/SYTumblrMessageView.h"

class NSURLConnection;

class SYTumblr final : public SYSharer,
                       public SYTumblrAuthDelegate,
                       public SYTumblrMessageViewDelegate,
                       public NSURLConnectionDelegate {
public:
    explicit SYTumblr(SYItemPtr item);
    ~SYTumblr() override;

    void share() override;
    void cancel() override;
    void logoutSharer(const std::shared_ptr<NSObject>& sender) override;

    void showAuthView();
    void showMessageView();
    void removeMessageView();
    // Forgets the stored credentials.
    static void removeCredentials();
    // The same, for signing out from outside a share.
    static void logout() { removeCredentials(); }
    // The stored e-mail and password; nullopt unless both are there. A
    // password left in the user defaults by an older version moves to the
    // keychain first.
    static std::optional<std::pair<std::string, std::string>> storedCredentials();
    static void storeCredentials(const std::string& email, const std::string& password);

    // The multipart body of a photo post.
    static NSData postBody(const std::string& email, const std::string& password,
                           const std::optional<std::string>& caption, const std::optional<std::string>& tags,
                           const NSData& jpeg);

    void tumblrAuthViewDidLogin(SYTumblrAuthView& view, const std::string& userName,
                                const std::string& password) override;
    void tumblrMessageViewShouldPublish(SYTumblrMessageView& view, const std::optional<std::string>& caption,
                                        const std::optional<std::string>& tags) override;

    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

    const std::shared_ptr<SYTumblrAuthView>& authView() const { return authView_; }
    const std::shared_ptr<SYTumblrMessageView>& tumblrMessageView() const { return tumblrMessageView_; }
    bool isConnected() const { return isConnected_; }

    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
    // The keychain service of the password; the account is the e-mail.
    static constexpr const char* kKeychainService = "SY_TUMBLR";

private:
    void removeAuthView();
    void endUpload();
    bool postWentUp() const;
    // Stops a reply past the limit; called in a delegate call.
    void replyTooLong(NSURLConnection& connection);

    std::shared_ptr<SYTumblrAuthView> authView_;
    std::shared_ptr<SYTumblrMessageView> tumblrMessageView_;
    NSData receivedData_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSURLConnection> currentConnection_;
    bool isConnected_ = false;
};
