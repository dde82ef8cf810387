#pragma once
// SYTwitter: the kit's own Twitter sharer, on the OAuth sharer. A URL item
// becomes a status update; an image item is first uploaded to the picture
// service with delegated credential verification (the service checks the
// user's credentials with Twitter itself, from a signed header it is handed)
// and then tweeted with the picture's link.
//
// share(): with the keys missing it fails at once; without a stored token
// it runs the OAuth flow first. With a token it shows the composer
// (SYTwitterMessageView) pre-filled with "<title>: <url> via @<via>". A share
// is finished only when the service answers with success; an error reply
// or a lost connection is shown to the user (the service's message when it
// gave one) and the screen stays.
//
// Every request goes over https to hosts taken from the core controller's
// settings. Main thread only; made with std::make_shared.
#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "sharing/SYOAuthSharer.h"
#include "sharing/SYTwitterMessageView.h"

class UIImage;

class SYTwitter final : public SYOAuthSharer, public SYTWitterViewDelegate {
public:
    explicit SYTwitter(SYItemPtr item);
    ~SYTwitter() override;

    // Whether a key the share needs is missing.
    bool validateKeys() const;
    void share() override;
    void logoutSharer(const std::shared_ptr<NSObject>& sender) override;
    void cancel() override;
    // Forgets the stored Twitter token (sign-out from outside a share).
    static void logout();

    void showMessageView();
    void removeMessageView();
    // The composer's first text for an item: "<title>: <url> via @<via>".
    static std::string initialTweetText(const SYItem& item, const std::string& atViaText);
    // JPEG of the image at 0.9, lowered by 0.1 while over 400000 bytes, down to 0.1 at most.
    static NSData imageUploadData(const std::shared_ptr<UIImage>& image);

    void twitterViewShouldCancel(SYTwitterMessageView& view) override;
    void twitterViewShouldSendMessage(SYTwitterMessageView& view, const std::string& message) override;
    void twitterViewShouldSendImage(SYTwitterMessageView& view, const std::string& message) override;

    const std::shared_ptr<SYTwitterMessageView>& twitterMessageView() const { return twitterMessageView_; }

    static constexpr const char* kSharingErrorMessage = "An error occured while sharing. Please try after sometime";
    static constexpr const char* kMultipartBoundary = "0xKhTmLbOuNdArY";

protected:
    std::string pinPageHost() const override;

private:
    std::shared_ptr<NSURL> apiURL(const std::string& path) const;
    void sendStatusTicketDidFinish(const OAServiceTicket& ticket, const NSData& data);
    void sendStatusTicketDidFail(const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error);
    void sendImageTicketDidFinish(const OAServiceTicket& ticket, const NSData& data);
    void sendImageTicketDidFail(const OAServiceTicket& ticket, const std::shared_ptr<NSError>& error);
    void start(std::shared_ptr<OAMutableURLRequest> request, bool image);
    void failWithSharingError(const std::string& message);

    std::shared_ptr<SYTwitterMessageView> twitterMessageView_;
    std::string twitPicAPIKey_;
    std::string apiHost_;
    std::string imageHost_;
    std::shared_ptr<OAAsynchronousDataFetcher> sendFetcher_;
};
