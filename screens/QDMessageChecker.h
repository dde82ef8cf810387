#pragma once
// QDMessageChecker lets the site's operators broadcast a short text message
// to every running copy of the application. While the application is
// active it asks the control endpoint about once an hour (measured from
// "LastCheck" in the user defaults, which survives restarts) and shows a new
// message once, in an alert without title and with the button "ok".
//
// The control endpoint is the setting "controlEndpoint" with the bundle
// identifier appended as plain text, exactly as the settings concatenate
// (no separator is added). A reply of status 200 carries the message in its
// body and its id in "X-Quindara-MessageId"; ids compare as integers with
// "LastMessageId", and only a larger one is new (a message without id is
// shown whenever no message alert is open). 204 means no message; failures
// are ignored until the next check.
//
// The endpoint is outside input. An id must be a decimal integer that fits
// 64 bits: a message with any other id is ignored (logged, not shown, not
// stored), and only the number is stored. Only the head of the body that an
// alert could show is decoded; the alert cuts it to a readable length.
//
// At most one check is ever planned: every check, and every (re)scheduling,
// cancels the planned one before planning the next. Main thread only: the
// planned check is a timer of the main run loop, the reply comes on the main
// queue. The shared instance lives for the whole run.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"

class NSTimer;
class NSURL;
class QDAlertView;

class QDMessageChecker final : public NSObject {
public:
    // The application's checker, asking the endpoint its settings name.
    static std::shared_ptr<QDMessageChecker> sharedInstance();
    // A checker asking `controlEndpoint` (nullptr: it never asks).
    explicit QDMessageChecker(std::shared_ptr<NSURL> controlEndpoint);
    ~QDMessageChecker() override;

    // The settings' endpoint and the bundle identifier, concatenated.
    static std::shared_ptr<NSURL> controlEndpointFromSettings();

    // Follows the application in and out of the foreground and plans the first check.
    void startChecking();
    // Drops the planned check.
    void cancel();
    // Plans the next check an hour after the last one (at once when that has passed).
    void schedule();
    // Asks the endpoint now and plans the next check an hour later.
    void doCheck();
    // A page of cards failed to load: ask at once unless the last check is under 10 minutes old.
    void errorOccurred();

    // The message alert while it is shown.
    const std::shared_ptr<QDAlertView>& alertView() const { return alertView_; }
    const std::shared_ptr<NSURL>& controlEndpoint() const { return controlEndpoint_; }

    static constexpr double kCheckInterval = 3600;
    static constexpr double kErrorRecheckAge = 600;

private:
    void planCheck(double delay);
    void handleReply(long status, const std::string& body, const std::string* messageId);

    std::shared_ptr<NSURL> controlEndpoint_;
    std::shared_ptr<NSTimer> plannedCheck_;
    std::shared_ptr<QDAlertView> alertView_;
    std::vector<NSNotificationToken> observations_;
};
