/*
 * Builds NSTextCheckingResult objects through one factory per result type. Each factory makes the
 * object with its type constant and range, then fills only that type's payload, leaving the other
 * fields at their defaults: no URL, empty components, empty phone number, no date or zone, and
 * zero duration. Address and transit results both store into the same components field, which
 * addressComponents() and components() both return.
 */
#include "platform/foundation/NSTextCheckingResult.h"

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::linkCheckingResultWithRange(NSRange range,
                                                                                        std::shared_ptr<NSURL> url) {
    auto result = std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeLink, range);
    result->url_ = std::move(url);
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::addressCheckingResultWithRange(NSRange range,
                                                                                           Value components) {
    auto result = std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeAddress, range);
    result->components_ = std::move(components);
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::phoneNumberCheckingResultWithRange(NSRange range,
                                                                                               std::string phoneNumber) {
    auto result = std::make_shared<NSTextCheckingResult>(NSTextCheckingTypePhoneNumber, range);
    result->phoneNumber_ = std::move(phoneNumber);
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::dateCheckingResultWithRange(NSRange range, NSDate date) {
    auto result = std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeDate, range);
    result->date_ = date;
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::dateCheckingResultWithRange(
    NSRange range, NSDate date, std::optional<std::string> timeZone, double duration) {
    // Builds on the plain date overload, so the type and date are set there and only the zone and
    // duration are added here.
    auto result = dateCheckingResultWithRange(range, date);
    result->timeZone_ = std::move(timeZone);
    result->duration_ = duration;
    return result;
}

std::shared_ptr<NSTextCheckingResult> NSTextCheckingResult::transitInformationCheckingResultWithRange(
    NSRange range, Value components) {
    auto result = std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeTransitInformation, range);
    result->components_ = std::move(components);
    return result;
}
