#pragma once
// NSTextCheckingResult: one typed finding in a text: its type, its range in
// the text (UTF-16 units) and the payload of its type: a URL for links
// (e-mail addresses as "mailto:" URLs), address or transit components,
// a phone number, or a date with an optional time zone and duration.
//
// Immutable once made; shared by std::shared_ptr and safe to read from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSRange.h"
#include "platform/foundation/Value.h"

class NSURL;

using NSTextCheckingType = uint64_t;
inline constexpr NSTextCheckingType NSTextCheckingTypeDate = 1ull << 3;
inline constexpr NSTextCheckingType NSTextCheckingTypeAddress = 1ull << 4;
inline constexpr NSTextCheckingType NSTextCheckingTypeLink = 1ull << 5;
inline constexpr NSTextCheckingType NSTextCheckingTypePhoneNumber = 1ull << 11;
inline constexpr NSTextCheckingType NSTextCheckingTypeTransitInformation = 1ull << 12;

class NSTextCheckingResult final : public NSObject {
public:
    static std::shared_ptr<NSTextCheckingResult> linkCheckingResultWithRange(NSRange range, std::shared_ptr<NSURL> url);
    static std::shared_ptr<NSTextCheckingResult> addressCheckingResultWithRange(NSRange range, Value components);
    static std::shared_ptr<NSTextCheckingResult> phoneNumberCheckingResultWithRange(NSRange range,
                                                                                   std::string phoneNumber);
    static std::shared_ptr<NSTextCheckingResult> dateCheckingResultWithRange(NSRange range, NSDate date);
    // `timeZone` is a zone name such as "Europe/Paris".
    static std::shared_ptr<NSTextCheckingResult> dateCheckingResultWithRange(NSRange range, NSDate date,
                                                                            std::optional<std::string> timeZone,
                                                                            double duration);
    static std::shared_ptr<NSTextCheckingResult> transitInformationCheckingResultWithRange(NSRange range,
                                                                                          Value components);

    NSTextCheckingType resultType() const { return type_; }
    NSRange range() const { return range_; }
    const std::shared_ptr<NSURL>& URL() const { return url_; }
    const Value& addressComponents() const { return components_; }
    const Value& components() const { return components_; }
    const std::string& phoneNumber() const { return phoneNumber_; }
    const std::optional<NSDate>& date() const { return date_; }
    const std::optional<std::string>& timeZone() const { return timeZone_; }
    double duration() const { return duration_; }

    NSTextCheckingResult(NSTextCheckingType type, NSRange range) : type_(type), range_(range) {}

private:
    NSTextCheckingType type_;
    NSRange range_;
    std::shared_ptr<NSURL> url_;
    Value components_;
    std::string phoneNumber_;
    std::optional<NSDate> date_;
    std::optional<std::string> timeZone_;
    double duration_ = 0;
};

using NSTextCheckingResultPtr = std::shared_ptr<NSTextCheckingResult>;
