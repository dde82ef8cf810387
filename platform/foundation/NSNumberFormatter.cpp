/*
 * Keeps the style and locale under mutex_ and builds the ICU number format from them lazily in
 * engine(), caching it in engine_ until either setter clears it. Formatting and parsing both take
 * the lock and get the cached format, and they give nil when no format could be made.
 */
#include "platform/foundation/NSNumberFormatter.h"

#include <unicode/numfmt.h>

#include <cmath>

struct NSNumberFormatter::Engine {
    std::unique_ptr<icu::NumberFormat> format;
};

NSNumberFormatter::NSNumberFormatter() : locale_(NSLocale::currentLocale()) {}

NSNumberFormatter::~NSNumberFormatter() = default;

NSNumberFormatterStyle NSNumberFormatter::numberStyle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return numberStyle_;
}

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the same style keeps the format already built.
    if (style == numberStyle_) return;
    numberStyle_ = style;
    engine_.reset();
}

std::shared_ptr<NSLocale> NSNumberFormatter::locale() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return locale_;
}

void NSNumberFormatter::setLocale(std::shared_ptr<NSLocale> locale) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null locale falls back to the current one, so engine() never sees a null locale_.
    locale_ = locale ? std::move(locale) : NSLocale::currentLocale();
    engine_.reset();
}

NSNumberFormatter::Engine& NSNumberFormatter::engine() const {
    if (engine_) return *engine_;
    auto engine = std::make_unique<Engine>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(locale_->localeIdentifier().c_str());
    engine->format.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    // A failed creation leaves format null, and that engine is still cached, so every call gives
    // nil until a property changes.
    if (U_FAILURE(status)) engine->format.reset();
    if (engine->format) {
        // Parse only what this formatter would write, so text round-trips and
        // a full stop is never taken for a German thousands separator.
        engine->format->setLenient(false);
        // NoStyle turns off grouping and keeps no fraction digits, so 1234.6 is written "1235".
        if (numberStyle_ == NSNumberFormatterNoStyle) {
            engine->format->setGroupingUsed(false);
            engine->format->setMaximumFractionDigits(0);
        }
    }
    engine_ = std::move(engine);
    return *engine_;
}

std::optional<std::string> NSNumberFormatter::stringFromNumber(const Value& number) const {
    // Checked before locking, so a non-number never builds the format.
    if (!number.isNumber()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const icu::NumberFormat* format = engine().format.get();
    if (!format) return std::nullopt;
    icu::UnicodeString text;
    // Integers take the int64 overload rather than going through double, which would round values
    // above 2^53.
    if (number.isReal())
        format->format(number.doubleValue(), text);
    else
        format->format(static_cast<int64_t>(number.integerValue()), text);
    std::string out;
    return text.toUTF8String(out);
}

std::optional<Value> NSNumberFormatter::numberFromString(std::string_view text) const {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (unicode.isEmpty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const icu::NumberFormat* format = engine().format.get();
    if (!format) return std::nullopt;
    icu::Formattable result;
    icu::ParsePosition position;
    format->parse(unicode, result, position);
    // The parse must consume all the text: "12abc" stops at index 2 of 5 and gives nil.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    switch (result.getType()) {
        case icu::Formattable::kLong:
        case icu::Formattable::kInt64:
            return Value(static_cast<long long>(result.getInt64(status)));
        case icu::Formattable::kDouble: {
            double value = result.getDouble(status);
            // A whole number stays an integer however it was written ("-0",
            // "1e3"); one past the 64-bit range stays real.
            if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
                return Value(static_cast<long long>(value));
            return Value(value);
        }
        default:
            return std::nullopt;
    }
}
