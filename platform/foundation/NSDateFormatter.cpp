/*
 * Formats and parses dates with an ICU DateFormat built lazily from the formatter's pattern or
 * styles, its locale and its time zone. Each setter takes the lock, stores its property and
 * discards the cached engine through changed(). The next dateFormat, stringFromDate or
 * dateFromString call then rebuilds the engine in engine() under the same lock. The engine's
 * format stays null when no usable pattern or style is set. In that case formatting gives "" and
 * parsing gives nullopt.
 */
#include "platform/foundation/NSDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

icu::DateFormat::EStyle icuStyle(NSDateFormatterStyle style) {
    switch (style) {
        case NSDateFormatterShortStyle:
            return icu::DateFormat::kShort;
        case NSDateFormatterMediumStyle:
            return icu::DateFormat::kMedium;
        case NSDateFormatterLongStyle:
            return icu::DateFormat::kLong;
        case NSDateFormatterFullStyle:
            return icu::DateFormat::kFull;
        case NSDateFormatterNoStyle:
            break;
    }
    // NSDateFormatterNoStyle, and any value outside the enum, maps to ICU's kNone.
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::TimeZone> timeZoneNamed(std::string_view identifier) {
    // An empty identifier means ICU's default zone at the time the engine is built.
    if (identifier.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), int32_t(identifier.size())))));
    // ICU answers an unknown identifier with its Unknown zone rather than null, so comparing
    // against that zone is what detects a bad name.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return zone;
}

constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

// The cached ICU formatter together with the pattern text that dateFormat() reports. Any setter
// discards it as a whole.
struct NSDateFormatter::Engine {
    std::unique_ptr<icu::DateFormat> format;  // nullptr where nothing is to be written
    std::string pattern;
};

NSDateFormatter::NSDateFormatter() : locale_(NSLocale::currentLocale()) {}

NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::changed() { engine_.reset(); }

std::string NSDateFormatter::dateFormat() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With styles set, this is the pattern ICU derives for the locale, so it can differ between
    // locales.
    return engine().pattern;
}

void NSDateFormatter::setDateFormat(std::string pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    dateFormat_ = std::move(pattern);
    usesStyles_ = false;
    changed();
}

NSDateFormatterStyle NSDateFormatter::dateStyle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dateStyle_;
}

void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
    std::lock_guard<std::mutex> lock(mutex_);
    dateStyle_ = style;
    usesStyles_ = true;
    changed();
}

NSDateFormatterStyle NSDateFormatter::timeStyle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeStyle_;
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeStyle_ = style;
    usesStyles_ = true;
    changed();
}

std::shared_ptr<NSLocale> NSDateFormatter::locale() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return locale_;
}

void NSDateFormatter::setLocale(std::shared_ptr<NSLocale> locale) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null locale is replaced at once by the current one, so locale() never answers null.
    locale_ = locale ? std::move(locale) : NSLocale::currentLocale();
    changed();
}

std::string NSDateFormatter::timeZone() const {
    std::unique_ptr<icu::TimeZone> zone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The zone is rebuilt from the stored name so that ICU's identifier is reported. For ""
        // this is the default zone's identifier.
        zone = timeZoneNamed(timeZone_);
    }
    icu::UnicodeString identifier;
    if (zone) zone->getID(identifier);
    std::string out;
    return identifier.toUTF8String(out);
}

bool NSDateFormatter::setTimeZone(std::string_view identifier) {
    // The identifier is checked before the lock is taken, so a bad name changes nothing and keeps
    // the cached engine.
    if (!identifier.empty() && !timeZoneNamed(identifier)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    timeZone_ = std::string(identifier);
    changed();
    return true;
}

NSDateFormatter::Engine& NSDateFormatter::engine() const {
    if (engine_) return *engine_;
    auto engine = std::make_unique<Engine>();
    icu::Locale locale(locale_->localeIdentifier().c_str());
    // A pattern is used only while no style has been set after it. An empty pattern leaves the
    // format null.
    if (!usesStyles_ && !dateFormat_.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(dateFormat_), locale, status);
        // A pattern ICU rejects leaves the format null but is still stored. dateFormat() then
        // reports it while formatting gives "".
        if (U_SUCCESS(status)) engine->format = std::move(format);
        engine->pattern = dateFormat_;
    } else if (usesStyles_ && (dateStyle_ != NSDateFormatterNoStyle || timeStyle_ != NSDateFormatterNoStyle)) {
        engine->format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), locale));
        // Only a SimpleDateFormat exposes its pattern; for any other kind, dateFormat() answers
        // "".
        if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(engine->format.get())) {
            icu::UnicodeString pattern;
            simple->toPattern(pattern);
            pattern.toUTF8String(engine->pattern);
        }
    }
    if (engine->format) {
        // Non-lenient parsing rejects out-of-range fields, such as month 13, instead of rolling
        // them over.
        engine->format->setLenient(false);
        // adoptTimeZone takes ownership, hence the release(). A stored name that no longer
        // resolves leaves the zone ICU chose.
        if (auto zone = timeZoneNamed(timeZone_)) engine->format->adoptTimeZone(zone.release());
    }
    engine_ = std::move(engine);
    return *engine_;
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const icu::DateFormat* format = engine().format.get();
    if (!format) return "";
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, so the reference-date seconds are converted: NSDate(0)
    // formats as 978307200000 ms.
    format->format(date.timeIntervalSince1970() * kMillisecondsPerSecond, text);
    std::string out;
    return text.toUTF8String(out);
}

std::optional<NSDate> NSDateFormatter::dateFromString(std::string_view text) const {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Empty text is rejected before the lock is taken or the engine is built.
    if (unicode.isEmpty()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const icu::DateFormat* format = engine().format.get();
    if (!format) return std::nullopt;
    icu::ParsePosition position;
    UDate milliseconds = format->parse(unicode, position);
    // Parsing is rejected on an error index or on unparsed trailing text. With pattern
    // "yyyy-MM-dd", the text "2024-01-02x" fails.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(milliseconds / kMillisecondsPerSecond);
}
