/*
 * Base of the kit's service sharers: it tells the share delegate the outcome, puts a logout button
 * on the delegate's screen and turns a service's error reply into text fit for an alert. The
 * delegate is held weakly and looked up on each use, so every call quietly does nothing once the
 * screen is gone. serviceMessage reads JSON or plain-text error bodies, and usableMessage trims
 * the text and rejects anything too long, multi-line or holding markup.
 */
#include "sharing/SYSharer.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSURLResponse.h"
#include "sharing/JNJSON.h"
#include "sharing/SYGenericUtility.h"

namespace {

// Longer replies are pages, not messages.
constexpr std::size_t kLongestMessage = 200;

// Only space, tab, CR and LF are trimmed; " \n" gives the empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool usable(const std::string& text) {
    if (text.empty() || text.size() > kLongestMessage) return false;
    // Control characters and markup have no place in an alert.
    for (unsigned char c : text) {
        // The check runs on bytes, so a newline left inside after trimming rejects the text, while
        // UTF-8 bytes from 0x80 pass.
        if (c < 0x20 || c == 0x7f || c == '<') return false;
    }
    return true;
}

}  // namespace

SYSharer::SYSharer(SYItemPtr item) : shareItem_(std::move(item)) {}

SYSharer::~SYSharer() = default;

void SYSharer::didFinishShare() {
    // The delegate may drop this sharer while it handles the news.
    auto keep = sharedFromThis<SYSharer>();
    if (auto delegate = shareDelegate()) delegate->sharerDidFinishShare(*this);
}

void SYSharer::didFailToShare(const std::string& message) {
    auto keep = sharedFromThis<SYSharer>();
    if (auto delegate = shareDelegate()) delegate->sharerDidFailToShare(*this, message);
}

void SYSharer::showLogoutButton() {
    auto delegate = shareDelegate();
    auto screen = delegate ? delegate->sharerViewController() : nullptr;
    if (!screen) return;
    std::weak_ptr<SYSharer> weak = sharedFromThis<SYSharer>();
    auto button = std::make_shared<UIBarButtonItem>(
        SYLocalizedString("Logout"), UIBarButtonItemStyleBordered, sharedFromThis<SYSharer>(), "logoutSharer:",
        [weak](const std::shared_ptr<NSObject>& sender, UIEvent*) {
            if (auto strong = weak.lock()) strong->logoutSharer(sender);
        });
    screen->navigationItem()->setRightBarButtonItem(button);
}

void SYSharer::removeLogoutButton() {
    auto delegate = shareDelegate();
    if (auto screen = delegate ? delegate->sharerViewController() : nullptr) {
        screen->navigationItem()->setRightBarButtonItem(nullptr);
    }
}

std::shared_ptr<UIView> SYSharer::delegateView() const {
    auto delegate = shareDelegate();
    auto screen = delegate ? delegate->sharerViewController() : nullptr;
    return screen ? screen->view() : nullptr;
}

std::string SYSharer::serviceMessage(const std::shared_ptr<NSURLResponse>& response, const NSData& data,
                                     const std::string& fallback) {
    const std::string body = data.toString();
    const std::string type = response ? response->MIMEType() : std::string();
    // A body starting with "{" counts as JSON even without a JSON MIME type.
    if (type.find("json") != std::string::npos || (!body.empty() && (body[0] == '{'))) {
        JNJSON json;
        if (auto reply = json.objectWithString(body); reply && reply->isDictionary()) {
            // Tried in order and the first usable text wins: {"error":"  Bad token \n"} gives "Bad
            // token".
            for (const Value* candidate : {&(*reply)["errors"][0]["message"], &(*reply)["error"], &(*reply)["message"]}) {
                if (const std::string* text = candidate->ifText()) {
                    if (auto message = usableMessage(*text)) return *message;
                }
            }
        }
        // Once read as JSON, the body is never offered as plain text, even when no key gave a
        // usable message.
        return fallback;
    }
    // Only an exact "text/plain" type is read as a message; HTML and other bodies fall back.
    if (type == "text/plain") {
        if (auto message = usableMessage(body)) return *message;
    }
    return fallback;
}

std::optional<std::string> SYSharer::usableMessage(const std::string& text) {
    std::string message = trimmed(text);
    if (!usable(message)) return std::nullopt;
    return message;
}
