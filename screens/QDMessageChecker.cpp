#include "screens/QDMessageChecker.h"

#include <fmt/format.h>

#include <charconv>
#include <string_view>

#include "common/QDConfiguration.h"
#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKHTTPResponseSerializer.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSLog.h"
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

// However long the body, an alert shows only its first thousand characters
// or so (AlertTextLimit.h): no more of it than this is turned into text.
constexpr std::size_t kMessageBytesDecoded = 64 * 1024;

// The body as text in the reply's character set (UTF-8 when it names none),
// decoded only as far as an alert could ever show it: a body of many
// megabytes is neither copied nor converted whole. Null for no body, an
// empty one, or bytes that are not text in that character set.
class MessageTextSerializer final : public NKHTTPResponseSerializer {
public:
    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error) override {
        validateResponse(response, data, error);
        if (!data || data->empty()) return Value();
        NSStringEncoding encoding = NSUTF8StringEncoding;
        if (const auto& name = response ? response->textEncodingName() : std::nullopt)
            if (auto named = NSStringEncodingFromIANACharSetName(*name)) encoding = *named;
        if (data->length() <= kMessageBytesDecoded) {
            auto text = NSString::stringWithData(*data, encoding);
            return text ? Value(std::move(*text)) : Value();
        }
        // A head that ends inside a character does not decode: give up to
        // three more bytes (a UTF-8 sequence, half a UTF-16 surrogate pair).
        for (std::size_t drop = 0; drop < 4; ++drop) {
            if (auto text = NSString::stringWithData(NSData(data->bytes(), kMessageBytesDecoded - drop), encoding))
                return Value(std::move(*text));
        }
        return Value();
    }
};

// A message id as ids are compared: a decimal integer that fits 64 bits,
// blanks around it allowed. Anything else is no id.
std::optional<int64_t> messageIdValue(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The id of the last message shown; 0 when none was, or when what is stored
// is no id (an older install may hold a text of any length there).
int64_t lastMessageId() {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(kLastMessageIdKey);
    if (stored.isNumber()) return stored.integerValue();
    if (const std::string* text = stored.ifText()) return messageIdValue(*text).value_or(0);
    return 0;
}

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
        operation->setResponseSerializer(std::make_shared<MessageTextSerializer>());
        std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
        operation->setCompletionBlockWithSuccess(
            [weak](const std::shared_ptr<NKHTTPRequestOperation>& finished, const Value& body) {
                auto checker = weak.lock();
                auto response = finished ? finished->response() : nullptr;
                if (!checker || !response) return;
                const auto messageId = response->allHeaderFields().value(kMessageIdHeader);
                const std::string* text = body.ifText();
                checker->handleReply(response->statusCode(), text ? *text : std::string(),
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
    std::optional<int64_t> id;
    if (messageId) {
        id = messageIdValue(*messageId);
        // Stored, an id past every other would hide every later message on
        // this install; one that is no number is as good as seen.
        if (!id) {
            NSLog(fmt::format("QDMessageChecker: ignored a message whose id ({} bytes) is no 64-bit integer",
                              messageId->size()));
            return;
        }
    }
    const bool seen = id && *id <= lastMessageId();
    if (body.empty() || seen || alertView_) return;
    if (id) NSUserDefaults::standardUserDefaults()->setObject(Value(*id), kLastMessageIdKey);
    auto alert = QDAlertView::alertWithTitle(std::nullopt, body);
    std::weak_ptr<QDMessageChecker> weak = sharedFromThis<QDMessageChecker>();
    alert->setCancelButtonWithTitle("ok", [weak] {
        if (auto checker = weak.lock()) checker->alertView_ = nullptr;
    });
    alertView_ = alert;
    alert->show();
}
