#pragma once
// NSDataDetector: finds links (web addresses and e-mail addresses), phone
// numbers, dates, street addresses and flight numbers in plain text, as
// NSTextCheckingResult values of the types it was made for.
//
// The patterns are deliberately conservative (a web address needs a scheme
// or "www.", a phone number 7 to 15 digits, an address a house number and a
// street word, a flight the word "flight"): a missed finding costs less
// than a wrong link. Findings never overlap; the earlier type in the order
// link, e-mail, address, date, phone number, flight wins.
//
// Immutable after creation; matchesInString may run on any thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSTextCheckingResult.h"

class NSDataDetector final : public NSObject {
public:
    // nullptr when `types` holds none of the supported types.
    static std::shared_ptr<NSDataDetector> dataDetectorWithTypes(NSTextCheckingType types);
    explicit NSDataDetector(NSTextCheckingType types) : types_(types) {}

    NSTextCheckingType checkingTypes() const { return types_; }
    // Findings within `range` (UTF-16 units of `text`), in text order.
    std::vector<NSTextCheckingResultPtr> matchesInString(const std::string& text, unsigned long options,
                                                         NSRange range) const;

private:
    NSTextCheckingType types_;
};
