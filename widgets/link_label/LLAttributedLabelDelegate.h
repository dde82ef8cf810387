#pragma once
// LLAttributedLabelDelegate: hears which link of an LLAttributedLabel the
// user tapped. Every callback is optional: an empty one is "not taken".
// A tapped link goes to the callback of its type when that is set, else to
// didSelectLinkWithTextCheckingResult. Called on the main thread; the label
// holds its delegate weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSTextCheckingResult.h"
#include "platform/foundation/Value.h"

class LLAttributedLabel;
class NSURL;

class LLAttributedLabelDelegate {
public:
    virtual ~LLAttributedLabelDelegate() = default;

    std::function<void(LLAttributedLabel&, const std::shared_ptr<NSURL>&)> didSelectLinkWithURL;
    std::function<void(LLAttributedLabel&, const Value& addressComponents)> didSelectLinkWithAddress;
    std::function<void(LLAttributedLabel&, const std::string& phoneNumber)> didSelectLinkWithPhoneNumber;
    std::function<void(LLAttributedLabel&, const NSDate&)> didSelectLinkWithDate;
    std::function<void(LLAttributedLabel&, const NSDate&, const std::string& timeZone, double duration)>
        didSelectLinkWithDateTimeZone;
    std::function<void(LLAttributedLabel&, const Value& components)> didSelectLinkWithTransitInformation;
    std::function<void(LLAttributedLabel&, const NSTextCheckingResultPtr&)> didSelectLinkWithTextCheckingResult;
};
