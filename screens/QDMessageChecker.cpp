#include "screens/QDMessageChecker.h"

#include "common/QDConfiguration.h"
#include "networking/http/NKHTTPRequestOperation.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "screens/QDAlertView.h"

namespace {

constexpr const char* kLastCheckKey = "LastCheck";
constexpr const char* kLastMessageIdKey = "LastMessageId";
constexpr const char* kMessageIdHeader = "X-Quindara-MessageId";

// Seconds since the last check; nullopt when there was none.
std::optional<double> secondsSinceLastCheck() {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(kLastCheckKey);
    const NSDate* last = stored.ifDate();
    if (!last) return std::nullopt;
    return -last->timeIntervalSinceNow();
}

}  // namespace

std::shared_ptr<QDMessageChecker> QDMessageChecker::sharedInstance() {
    // Never destroyed: its planned check lives on the main run loop until the process ends.
    static const auto* instance = new std::shared_ptr<QDMessageChecker>(
        std::make_shared<QDMessageChecker>(controlEndpointFromSettings()));
    return *instance;
}

std::shared_ptr<NSURL> QDMessageChecker::controlEndpointFromSettings() {
    const std::string* endpoint = QDConfiguration::sharedConfiguration()->configValueForName("controlEndpoint").ifText();
    if (!endpoint) return nullptr;
    return NSURL::URLWithString(*endpoint + NSBundle::mainBundle()->bundleIdentifier().value_or(""));
}

QDMessageChecker::QDMessageChecker(std::shared_ptr<NSURL> controlEndpoint)
    : controlEndpoint_(std::move(controlEndpoint)) {}

QDMessageChecker::~QDMessageChecker() {
    if (plannedCheck_) plannedCheck_->invalidate();
}

void QDMessageChecker::startChecking() {
    std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
    auto center = NSNotificationCenter::defaultCenter();
    observations_.clear();
    observations_.push_back(center->addObserverForName(UIApplicationWillResignActiveNotification, nullptr, nullptr,
                                                       [weak](const NSNotification&) {
                                                           if (auto checker = weak.lock()) checker->cancel();
                                                       }));
    observations_.push_back(center->addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr, nullptr,
                                                       [weak](const NSNotification&) {
                                                           if (auto checker = weak.lock()) checker->schedule();
                                                       }));
    schedule();
}

void QDMessageChecker::cancel() {
    if (plannedCheck_) plannedCheck_->invalidate();
    plannedCheck_ = nullptr;
}

void QDMessageChecker::planCheck(double delay) {
    cancel();
    std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
    plannedCheck_ = NSTimer::timerWithTimeInterval(delay, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto checker = weak.lock()) checker->doCheck();
    });
    NSRunLoop::mainRunLoop()->addTimer(plannedCheck_, NSDefaultRunLoopMode);
}

void QDMessageChecker::schedule() {
    cancel();
    const auto elapsed = secondsSinceLastCheck();
    if (!elapsed || *elapsed > kCheckInterval)
        doCheck();
    else
        planCheck(kCheckInterval - *elapsed);
}

void QDMessageChecker::errorOccurred() {
    const auto elapsed = secondsSinceLastCheck();
    if (!elapsed || *elapsed > kErrorRecheckAge) doCheck();
}

void QDMessageChecker::doCheck() {
    // The check planned before this one is replaced by the one planned below:
    // never two pending checks.
    cancel();
    if (controlEndpoint_) {
        auto request = NSMutableURLRequest::requestWithURL(controlEndpoint_);
        request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
        auto operation = std::make_shared<NKHTTPRequestOperation>(request);
        std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
        operation->setCompletionBlockWithSuccess(
            [weak](const std::shared_ptr<NKHTTPRequestOperation>& finished, const Value&) {
                auto checker = weak.lock();
                auto response = finished ? finished->response() : nullptr;
                if (!checker || !response) return;
                const auto messageId = response->allHeaderFields().value(kMessageIdHeader);
                checker->handleReply(response->statusCode(), finished->responseString().value_or(""),
                                     messageId ? &*messageId : nullptr);
            },
            nullptr);
        operation->start();
    }
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::now()), kLastCheckKey);
    planCheck(kCheckInterval);
}

void QDMessageChecker::handleReply(long status, const std::string& body, const std::string* messageId) {
    if (status != 200) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const int64_t last = NSString::integerValue(defaults->stringForKey(kLastMessageIdKey).value_or(""));
    const bool seen = messageId && NSString::integerValue(*messageId) <= last;
    if (body.empty() || seen || alertView_) return;
    if (messageId) defaults->setObject(Value(*messageId), kLastMessageIdKey);
    auto alert = QDAlertView::alertWithTitle(std::nullopt, body);
    std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
    alert->setCancelButtonWithTitle("ok", [weak] {
        if (auto checker = weak.lock()) checker->alertView_ = nullptr;
    });
    alertView_ = alert;
    alert->show();
}
