#pragma once
// Turns numbers into text and back by the conventions of a locale.
//
// The style says which: NSNumberFormatterNoStyle writes whole numbers without
// grouping (fractions rounded off); NSNumberFormatterDecimalStyle groups the
// digits as the locale does ("1,234,567" in en_US, "1.234.567" in de_DE, a
// narrow no-break space in fr_FR) and keeps up to three fraction digits.
// The locale is the current one when the formatter is made, until set.
//
// Making the ICU formatter is costly, so one is kept per formatter and rebuilt
// only after a property changes: keep a formatter and reuse it.
//
// Thread-safe: calls from several threads are serialised by a lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSLocale.h"
#include "platform/foundation/Value.h"

enum NSNumberFormatterStyle : unsigned long {
    NSNumberFormatterNoStyle = 0,
    NSNumberFormatterDecimalStyle = 1,
};

class NSNumberFormatter final {
public:
    NSNumberFormatter();
    ~NSNumberFormatter();
    NSNumberFormatter(const NSNumberFormatter&) = delete;
    NSNumberFormatter& operator=(const NSNumberFormatter&) = delete;

    NSNumberFormatterStyle numberStyle() const;
    void setNumberStyle(NSNumberFormatterStyle style);
    std::shared_ptr<NSLocale> locale() const;
    // nullptr stands for the current locale.
    void setLocale(std::shared_ptr<NSLocale> locale);

    // nil unless `number` holds a number (a boolean counts as 0 or 1).
    // 64-bit integers are written exactly, whatever their size.
    std::optional<std::string> stringFromNumber(const Value& number) const;
    // The number the whole text spells in this style and locale: an integer
    // where it is whole and fits 64 bits, else a real. nil where any of the
    // text is left over or it is no number at all.
    std::optional<Value> numberFromString(std::string_view text) const;

private:
    struct Engine;
    Engine& engine() const;  // with mutex_ held

    mutable std::mutex mutex_;
    NSNumberFormatterStyle numberStyle_{NSNumberFormatterNoStyle};
    std::shared_ptr<NSLocale> locale_;
    mutable std::unique_ptr<Engine> engine_;  // nullptr until used or after a change
};
