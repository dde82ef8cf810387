/*
 * Provides the NSString helpers for UTF-8 text held in std::string and std::string_view, with
 * every index, length and range counted in UTF-16 code units. Text is decoded one character at a
 * time with ICU's UTF-8 macros, and a malformed byte sequence reads as U+FFFD, so every function
 * sees the same characters. Range and search functions convert the whole text to UTF-16 with
 * characters() and turn results back into UTF-8 with stringWithCharacters. Case mapping,
 * comparison and transforms go through icu::UnicodeString, with a collator cached per thread and
 * transliterator prototypes shared under a mutex.
 */
#include "platform/foundation/NSString.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/Value.h"

namespace {

// Written in place of any malformed UTF-8 sequence and of any value UTF-8 cannot encode, such as a
// surrogate or a value above 0x10FFFF.
constexpr char32_t kReplacement = 0xFFFD;

// One decoded character and where its bytes start.
struct CodePoint {
    char32_t value;
    std::size_t offset;
};

// Reads the next character at `offset`, advancing it; a bad byte sequence reads as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    // U8_NEXT moves i past the sequence, by at least one byte even when the sequence is malformed,
    // and sets c negative in that case, so every loop over the text makes progress.
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

std::vector<CodePoint> decode(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        out.push_back(CodePoint{nextCodePoint(text, offset), start});
    }
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    // U8_APPEND_UNSAFE does no checking, so invalid values are replaced first; four bytes hold the
    // longest UTF-8 sequence.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    uint8_t buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

icu::UnicodeString unicode(std::string_view text) {
    // Going through characters() gives ICU the same U+FFFD replacements that the other functions
    // see.
    std::u16string units = NSString::characters(text);
    return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

std::string utf8(const icu::UnicodeString& text) {
    return NSString::stringWithCharacters(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.getBuffer()), static_cast<std::size_t>(text.length())));
}

[[noreturn]] void raiseRange(const char* function, std::size_t index, std::size_t length) {
    NSException::raise(NSRangeException,
                       std::string(function) + ": index " + std::to_string(index) + " beyond bounds " +
                           std::to_string(length));
}

// The text with every character replaced by its simple case folding, when
// that keeps its UTF-16 length (so positions stay comparable).
std::u16string foldedUnits(std::u16string_view units) {
    // Works on a copy. For example, 'A' folds to 'a', both one unit long, and U16_APPEND_UNSAFE
    // writes the result at start, exactly over the old units. A character whose folding needs a
    // different number of units is left unchanged, so index i in the result is index i in the
    // input.
    std::u16string out(units);
    for (std::size_t i = 0; i < out.size();) {
        UChar32 c = 0;
        std::size_t start = i;
        U16_NEXT(out.data(), i, out.size(), c);
        UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (U16_LENGTH(folded) == static_cast<int32_t>(i - start)) {
            std::size_t j = start;
            U16_APPEND_UNSAFE(out.data(), j, folded);
        }
    }
    return out;
}

NSComparisonResult ordered(int comparison) {
    return comparison < 0 ? NSOrderedAscending : comparison > 0 ? NSOrderedDescending : NSOrderedSame;
}

}  // namespace

// ---- UTF-16 lengths, indexes and ranges ----

std::size_t NSString::length(std::string_view text) {
    // Counts two units for a character above U+FFFF and one for any other, a malformed byte
    // included: "a" followed by one four-byte character is five bytes and length 3.
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) units += nextCodePoint(text, offset) > 0xFFFF ? 2 : 1;
    return units;
}

std::u16string NSString::characters(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t c = nextCodePoint(text, offset);
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string NSString::stringWithCharacters(std::u16string_view characters) {
    std::string out;
    out.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        char32_t c = characters[i];
        if (U16_IS_LEAD(c) && i + 1 < characters.size() && U16_IS_TRAIL(characters[i + 1])) {
            c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, characters[i + 1]));
            ++i;
        }
        appendUTF8(out, c);  // an unpaired surrogate becomes U+FFFD
    }
    return out;
}

char16_t NSString::characterAtIndex(std::string_view text, std::size_t index) {
    // Converts the whole text on each call, so indexing takes time linear in its length. An index
    // inside a surrogate pair returns that half of the pair.
    std::u16string units = characters(text);
    if (index >= units.size()) raiseRange("characterAtIndex", index, units.size());
    return units[index];
}

std::string NSString::substringWithRange(std::string_view text, NSRange range) {
    std::u16string units = characters(text);
    // The test is written as length > size - location, after location is checked, so that location
    // + length cannot overflow. With size 5, {3, 2} passes and {3, 3} raises.
    if (range.location > units.size() || range.length > units.size() - range.location)
        NSException::raise(NSRangeException, "substringWithRange: range " + NSStringFromRange(range) +
                                                 " out of bounds; length " + std::to_string(units.size()));
    // A range that cuts a surrogate pair leaves a lone surrogate, which stringWithCharacters turns
    // into U+FFFD.
    return stringWithCharacters(std::u16string_view(units).substr(range.location, range.length));
}

std::string NSString::substringFromIndex(std::string_view text, std::size_t index) {
    std::size_t total = length(text);
    // An index equal to the length is allowed and gives an empty string.
    if (index > total) raiseRange("substringFromIndex", index, total);
    return substringWithRange(text, NSMakeRange(index, total - index));
}

std::string NSString::substringToIndex(std::string_view text, std::size_t index) {
    std::size_t total = length(text);
    if (index > total) raiseRange("substringToIndex", index, total);
    return substringWithRange(text, NSMakeRange(0, index));
}

NSRange NSString::rangeOfString(std::string_view text, std::string_view search, NSStringCompareOptions options) {
    return rangeOfString(text, search, options, NSMakeRange(0, length(text)));
}

NSRange NSString::rangeOfString(std::string_view text, std::string_view search, NSStringCompareOptions options,
                                NSRange searchRange) {
    std::u16string units = characters(text);
    if (searchRange.location > units.size() || searchRange.length > units.size() - searchRange.location)
        NSException::raise(NSRangeException, "rangeOfString: range " + NSStringFromRange(searchRange) +
                                                 " out of bounds; length " + std::to_string(units.size()));
    std::u16string needle = characters(search);
    const NSRange notFound{NSNotFound, 0};
    // An empty needle is never found. A needle longer than the range cannot match, and rejecting
    // it here keeps haystack.size() - needle.size() below from wrapping around.
    if (needle.empty() || needle.size() > searchRange.length) return notFound;
    std::u16string haystack = units.substr(searchRange.location, searchRange.length);
    // Folding keeps UTF-16 lengths, so a match found in the folded strings has the same position
    // and length in the originals.
    if (options & NSCaseInsensitiveSearch) {
        haystack = foldedUnits(haystack);
        needle = foldedUnits(needle);
    }
    std::size_t found = std::u16string::npos;
    if (options & NSAnchoredSearch) {
        // Anchored means the match must start the range, or end it when searching backwards. A
        // 5-unit range with a 2-unit needle is compared only at 3.
        std::size_t at = (options & NSBackwardsSearch) ? haystack.size() - needle.size() : 0;
        if (haystack.compare(at, needle.size(), needle) == 0) found = at;
    } else {
        found = (options & NSBackwardsSearch) ? haystack.rfind(needle) : haystack.find(needle);
    }
    if (found == std::u16string::npos) return notFound;
    return NSMakeRange(searchRange.location + found, needle.size());
}

// Returns the byte offset where the character holding unit index starts, so an index inside a
// surrogate pair maps to the start of the pair. For "a", then a four-byte character, then "b",
// index 2 gives 1 and index 3 gives 5; an index past the end gives text.size().
std::size_t NSString::UTF8OffsetOfIndex(std::string_view text, std::size_t index) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t start = offset;
        std::size_t width = nextCodePoint(text, offset) > 0xFFFF ? 2 : 1;
        if (units + width > index) return start;
        units += width;
    }
    return text.size();
}

// After nextCodePoint, offset is the end of the character just read, so a smaller byteOffset lies
// in that character and the count of units before it is returned. For "a", then a four-byte
// character, then "b", byte 3 gives 1.
std::size_t NSString::indexOfUTF8Offset(std::string_view text, std::size_t byteOffset) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t width = nextCodePoint(text, offset) > 0xFFFF ? 2 : 1;
        if (byteOffset < offset) return units;  // inside (or at the start of) this character
        units += width;
    }
    return units;
}

// ---- Case ----

std::string NSString::lowercaseString(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    // The root locale keeps the result independent of the user's language. Full case mapping may
    // change the length, as when ICU uppercases U+00DF to "SS".
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

std::string NSString::uppercaseString(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    u.toUpper(icu::Locale::getRoot());
    return utf8(u);
}

// Titlecases the first cased character of each word and collects the rest in lowerRun, which is
// lowercased a run at a time with the root locale rather than character by character. Because a
// digit ends a word, "2nd" becomes "2Nd".
std::string NSString::capitalizedString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    icu::UnicodeString lowerRun;
    auto flushLowerRun = [&] {
        if (lowerRun.isEmpty()) return;
        lowerRun.toLower(icu::Locale::getRoot());
        out += utf8(lowerRun);
        lowerRun.remove();
    };
    bool insideWord = false;
    for (const CodePoint& cp : decode(text)) {
        UChar32 c = static_cast<UChar32>(cp.value);
        if (u_hasBinaryProperty(c, UCHAR_CASED)) {
            if (!insideWord) {
                flushLowerRun();
                appendUTF8(out, static_cast<char32_t>(u_totitle(c)));
            } else {
                lowerRun.append(c);
            }
            insideWord = true;
        } else {
            // Digits, blanks and punctuation end a word; apostrophes and
            // combining marks (case-ignorable) do not.
            if (!u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) insideWord = false;
            lowerRun.append(c);
        }
    }
    flushLowerRun();
    return out;
}

// ---- Comparison ----

NSComparisonResult NSString::compare(std::string_view a, std::string_view b, NSStringCompareOptions options) {
    // Without the option, UnicodeString::compare orders by UTF-16 code unit; with it, caseCompare
    // compares the case-folded strings.
    icu::UnicodeString ua = unicode(a), ub = unicode(b);
    if (options & NSCaseInsensitiveSearch) return ordered(ua.caseCompare(ub, U_FOLD_CASE_DEFAULT));
    return ordered(ua.compare(ub));
}

NSComparisonResult NSString::caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, NSCaseInsensitiveSearch);
}

NSComparisonResult NSString::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // A collator is not to be shared between threads while comparing; each
    // thread keeps its own, made for the user's language on first use.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Without a language setting (the "C" locale) ICU picks a collation
        // that orders by code point, case first; use the root collation then.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX" || *locale.getLanguage() == '\0')
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) c.reset();
        // Secondary strength ignores differences of case but not of accents: "a" equals "A" yet
        // differs from "á".
        if (c) c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    // Falls back to the case-folded code unit comparison when no collator could be made or the
    // comparison fails.
    if (!collator) return caseInsensitiveCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                    icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                    status);
    if (U_FAILURE(status)) return caseInsensitiveCompare(a, b);
    return ordered(result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0);
}

bool NSString::hasPrefix(std::string_view text, std::string_view prefix) {
    // Compares bytes exactly, with no normalization. An empty prefix gives false, and substr
    // shortens the prefix slice for a shorter text, so the comparison simply fails.
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

bool NSString::hasSuffix(std::string_view text, std::string_view suffix) {
    return !suffix.empty() && text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---- Trimming, splitting, joining, replacing ----

std::string NSString::stringByTrimmingCharactersInSet(std::string_view text, const NSCharacterSet& set) {
    // Trims whole characters: first and last bound the kept code points, and their byte offsets
    // slice the original text. For "  ab ", first is 2 and last is 4, and bytes 2 to 4 give "ab".
    // Text made only of members gives an empty string.
    std::vector<CodePoint> points = decode(text);
    std::size_t first = 0;
    while (first < points.size() && set.characterIsMember(points[first].value)) ++first;
    std::size_t last = points.size();
    while (last > first && set.characterIsMember(points[last - 1].value)) --last;
    if (first == last) return {};
    std::size_t begin = points[first].offset;
    std::size_t end = last < points.size() ? points[last].offset : text.size();
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> NSString::componentsSeparatedByString(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    // Each separator adds one component, so adjacent separators or separators at the edges give
    // empty strings. Splitting "a,,b" by "," gives "a", "", "b", and empty text gives one empty
    // component.
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) break;
        out.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    out.emplace_back(text.substr(start));
    return out;
}

std::vector<std::string> NSString::componentsSeparatedByCharactersInSet(std::string_view text,
                                                                        const NSCharacterSet& set) {
    std::vector<std::string> out;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t here = offset;
        // here is the member's first byte and offset is its end, so the member belongs to neither
        // neighbour. Consecutive members give empty components.
        if (set.characterIsMember(nextCodePoint(text, offset))) {
            out.emplace_back(text.substr(start, here - start));
            start = offset;
        }
    }
    out.emplace_back(text.substr(start));
    return out;
}

std::string NSString::componentsJoinedByString(const std::vector<std::string>& components,
                                               std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) out += separator;
        out += components[i];
    }
    return out;
}

std::string NSString::stringByReplacingOccurrencesOfString(std::string_view text, std::string_view target,
                                                           std::string_view replacement) {
    // An empty target would match everywhere, so the text is returned unchanged.
    if (target.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        // Matches are taken left to right without overlap, and the search resumes after each
        // match, so replacement text is never searched: "aaa" has one match of "aa".
        std::size_t found = text.find(target, start);
        if (found == std::string_view::npos) break;
        out += text.substr(start, found - start);
        out += replacement;
        start = found + target.size();
    }
    out += text.substr(start);
    return out;
}

// ---- Numbers ----

int NSString::intValue(std::string_view text) {
    int64_t value = integerValue(text);
    // Clamps instead of truncating, so a value beyond int's range becomes INT_MIN or INT_MAX.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int64_t NSString::integerValue(std::string_view text) { return Value(text).integerValue(); }

double NSString::doubleValue(std::string_view text) { return Value(text).doubleValue(); }

bool NSString::boolValue(std::string_view text) { return Value(text).boolValue(); }

// ---- Transforms ----

std::optional<std::string> NSString::stringByApplyingTransform(std::string_view text, std::string_view transform,
                                                               bool reverse) {
    // Building a transliterator parses its rules, which is slow; keep one
    // prototype per transform and direction, and transform with a clone, since
    // one instance must not be used by two threads at once. Never destroyed:
    // any thread may transform text while the process exits.
    struct Prototypes {
        std::mutex mutex;
        std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Transliterator>> byTransform;
    };
    static ProcessLifetime<Prototypes> shared;
    auto& prototypes = shared->byTransform;
    std::unique_ptr<icu::Transliterator> worker;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        auto key = std::make_pair(std::string(transform), reverse);
        auto it = prototypes.find(key);
        if (it == prototypes.end()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
                icu::UnicodeString::fromUTF8(icu::StringPiece(key.first.data(), static_cast<int32_t>(key.first.size()))),
                reverse ? UTRANS_REVERSE : UTRANS_FORWARD, status));
            // A transform that cannot be built is not cached, so each later call tries to build it
            // again.
            if (U_FAILURE(status) || !made) return std::nullopt;
            it = prototypes.emplace(key, std::move(made)).first;
        }
        worker.reset(it->second->clone());
    }
    if (!worker) return std::nullopt;
    icu::UnicodeString u = unicode(text);
    worker->transliterate(u);
    return utf8(u);
}
