#pragma once
// PinItClient: hands a pin (a picture's URL with its source page and a
// description) to the installed Pinterest application through its "pinit"
// URL scheme, or opens the application's store page when it is not
// installed. It also opens pins, boards and user pages in that application
// and makes a ready "Pin it" button.
//
// Main thread only. Misuse (no client id, no picture URL with the
// application present) raises NSInvalidArgumentException.
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class NSURL;
class UIButton;

class PinItClient final : public NSObject {
public:
    // Where the store page of the Pinterest application is.
    static constexpr const char* kStoreURL = "itms-apps://store/app/pinterest";

    explicit PinItClient(std::string clientId, std::string urlSchemeSuffix = "");

    const std::string& clientId() const { return clientId_; }
    const std::string& suffix() const { return suffix_; }

    void createPinWithImageURL(const std::shared_ptr<NSURL>& imageURL, const std::shared_ptr<NSURL>& sourceURL,
                               const std::string& description);
    static std::shared_ptr<UIButton> pinItButton();
    // Whether the system can open "pinit://".
    bool canPinWithSDK() const;
    void openPinWithIdentifier(const std::string& identifier);
    void openBoardWithSlug(const std::string& slug, const std::string& user);
    void openUserWithUsername(const std::string& username);

    // Percent-encoding of a query value: the URL rules' escaping in UTF-8
    // plus "!*'();:@&=+$,/?%#[]".
    static std::string urlEncodedString(const std::string& text);
    // "scheme://host/path/?query"; nullptr without a scheme or a host.
    static std::shared_ptr<NSURL> URLWithScheme(const std::string& scheme, const std::string& host,
                                                const std::string& path, const std::string& query);

private:
    // Opens a page of the application, when it is there.
    void openInPinterest(const std::string& host, const std::string& path);

    std::string clientId_;
    std::string suffix_;
};
