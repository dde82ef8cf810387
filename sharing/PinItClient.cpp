#include "sharing/PinItClient.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"

namespace {

// Asks the system on every call; nothing is cached, so the answer follows whatever is installed at
// that moment.
bool canOpen(const std::string& url) {
    return UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString(url));
}

}  // namespace

PinItClient::PinItClient(std::string clientId, std::string urlSchemeSuffix)
    : clientId_(std::move(clientId)), suffix_(std::move(urlSchemeSuffix)) {}

void PinItClient::createPinWithImageURL(const std::shared_ptr<NSURL>& imageURL, const std::shared_ptr<NSURL>& sourceURL,
                                        const std::string& description) {
    // The client id is checked before anything else, so an empty one raises even when the store
    // page would have been opened.
    if (clientId_.empty()) {
        throw NSException(NSInvalidArgumentException, "PinItClient instance clientId must not be nil.");
    }
    auto application = UIApplication::sharedApplication();
    // The store fallback comes before the picture check, so a missing picture URL raises only when
    // the application can take the pin.
    if (!canPinWithSDK()) {
        application->openURL(NSURL::URLWithString(kStoreURL));
        return;
    }
    // The client id is the application's registration and goes as it is.
    std::string query = "package_name=" + urlEncodedString(NSBundle::mainBundle()->bundleIdentifier().value_or("")) +
                        "&client_id=" + clientId_;
    // An empty suffix leaves the parameter out rather than sending an empty "url_suffix=".
    if (!suffix_.empty()) query += "&url_suffix=" + urlEncodedString(suffix_);
    // A URL whose text is empty counts as missing, just as a null pointer does.
    if (!imageURL || imageURL->absoluteString().empty()) {
        throw NSException(NSInvalidArgumentException, "imageURL must not be nil.");
    }
    query += "&image_url=" + urlEncodedString(imageURL->absoluteString());
    if (sourceURL && !sourceURL->absoluteString().empty()) {
        query += "&source_url=" + urlEncodedString(sourceURL->absoluteString());
    }
    if (!description.empty()) query += "&description=" + urlEncodedString(description);
    application->openURL(URLWithScheme("pinit", "pinit", "", query));
}

std::shared_ptr<UIButton> PinItClient::pinItButton() {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 72.0, 32.0));
    button->setImage(UIImage::imageNamed("PinItResources.bundle/Btn_PinIt_Normal"), UIControlStateNormal);
    button->setImage(UIImage::imageNamed("PinItResources.bundle/Btn_PinIt_Pressed"), UIControlStateHighlighted);
    button->setImage(UIImage::imageNamed("PinItResources.bundle/Btn_PinIt_Disabled"), UIControlStateDisabled);
    button->setAccessibilityLabel("Pin it");
    return button;
}

bool PinItClient::canPinWithSDK() const { return canOpen("pinit://"); }

void PinItClient::openInPinterest(const std::string& host, const std::string& path) {
    // Without the application this returns quietly, with no store page and no exception.
    if (!canOpen("pinterest://")) return;
    UIApplication::sharedApplication()->openURL(URLWithScheme("pinterest", host, path, ""));
}

void PinItClient::openPinWithIdentifier(const std::string& identifier) { openInPinterest("pin", identifier); }

void PinItClient::openBoardWithSlug(const std::string& slug, const std::string& user) {
    openInPinterest("board", user + "/" + slug);
}

void PinItClient::openUserWithUsername(const std::string& username) { openInPinterest("user", username); }

std::string PinItClient::urlEncodedString(const std::string& text) {
    // Every character in the list is escaped as well, so "&" and "=" inside a value cannot split
    // the query; a failed encoding becomes an empty string.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "!*'();:@&=+$,/?%#[]")
        .value_or(std::string());
}

std::shared_ptr<NSURL> PinItClient::URLWithScheme(const std::string& scheme, const std::string& host,
                                                  const std::string& path, const std::string& query) {
    std::string fullPath = path;
    // Examples: "" becomes "/", "abc" becomes "/abc/", and "/abc/" stays as it is.
    if (fullPath.empty()) {
        fullPath = "/";
    } else {
        if (fullPath.front() != '/') fullPath.insert(fullPath.begin(), '/');
        if (fullPath.back() != '/') fullPath.push_back('/');
    }
    // The path is normalised first, but a missing scheme or host still returns nullptr before any
    // text is built.
    if (scheme.empty() || host.empty()) return nullptr;
    std::string text = scheme + "://" + host + fullPath;
    if (!query.empty()) text += "?" + query;
    return NSURL::URLWithString(text);
}
