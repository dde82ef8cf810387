#pragma once
// SYSharer: the base of the kit's own sharers (one per service that the kit
// posts to itself rather than through the system or a sharing web page).
// A sharer is made for one item by the native sharer screen, which becomes
// its share delegate: it shows the sharer's progress messages and masks,
// shows failures to the user and closes when the share has ended.
//
// A subclass starts its flow in share(), and reports exactly one outcome:
// didFinishShare() when the service accepted the share, or
// didFailToShare(message) with a message for the user. cancel() stops
// whatever runs; no outcome follows it.
//
// Main thread only; made with std::make_shared. The share delegate is held
// weakly (the screen owns its sharer).
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"
#include "sharing/SYItem.h"

class NSData;
class NSURLResponse;
class SYSharer;
class UIBarButtonItem;
class UIView;
class UIViewController;

// What a sharer asks of the screen that runs it. Every method is optional.
class SYSharerDelegate {
public:
    virtual ~SYSharerDelegate() = default;

    // The service took the share.
    virtual void sharerDidFinishShare(SYSharer& sharer) { (void)sharer; }
    // The share failed; `message` is for the user.
    virtual void sharerDidFailToShare(SYSharer& sharer, const std::string& message) {
        (void)sharer, (void)message;
    }
    // A progress message over the screen, and taking it away.
    virtual void showMessage(const std::string& text) { (void)text; }
    virtual void hideMessage() {}
    // A dimming mask over the whole window, and taking it away.
    virtual void showMaskView() {}
    virtual void removeMaskView() {}
    // The screen whose view the sharer lays its own views over and whose
    // navigation item carries the logout button; nullptr when there is none.
    virtual std::shared_ptr<UIViewController> sharerViewController() { return nullptr; }
};

class SYSharer : public NSObject {
public:
    explicit SYSharer(SYItemPtr item);
    ~SYSharer() override;

    std::shared_ptr<SYSharerDelegate> shareDelegate() const { return shareDelegate_.lock(); }
    void setShareDelegate(const std::shared_ptr<SYSharerDelegate>& delegate) { shareDelegate_ = delegate; }
    const std::string& serviceCode() const { return serviceCode_; }
    const SYItemPtr& shareItem() const { return shareItem_; }
    bool loggedIn() const { return loggedIn_; }
    void setLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }

    // Starts the share; nothing in the base.
    virtual void share() {}
    // Sends what the user composed; nothing in the base.
    virtual void send() {}
    // Stops whatever runs; no outcome is reported after it.
    virtual void cancel() {}
    // Forgets the stored credentials and starts the sign-in again; nothing in the base.
    virtual void logoutSharer(const std::shared_ptr<NSObject>& sender) { (void)sender; }

    // Tells the share delegate that the share is done.
    void didFinishShare();
    // Tells the share delegate that the share failed, with a message for the user.
    void didFailToShare(const std::string& message);

    // What a service said in an error reply, for the user: the message of
    // a JSON reply ("errors"[0]."message", "error" or "message"), else a
    // short plain-text reply; `fallback` when it said nothing usable.
    static std::string serviceMessage(const std::shared_ptr<NSURLResponse>& response, const NSData& data,
                                      const std::string& fallback);
    // A service's text trimmed, when it fits an alert (short, plain, no
    // control characters or markup); nullopt otherwise.
    static std::optional<std::string> usableMessage(const std::string& text);

    // A bordered "Logout" button on the right of the share screen's
    // navigation bar, calling logoutSharer; and taking it away.
    void showLogoutButton();
    void removeLogoutButton();

protected:
    void setServiceCode(std::string code) { serviceCode_ = std::move(code); }
    // The share screen's view, or nullptr.
    std::shared_ptr<UIView> delegateView() const;

private:
    std::weak_ptr<SYSharerDelegate> shareDelegate_;
    std::string serviceCode_;
    SYItemPtr shareItem_;
    bool loggedIn_ = false;
};
