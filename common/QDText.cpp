/*
 * Wraps ICU. Lower-casing converts UTF-8 to a UnicodeString and back. Trimming walks code points
 * from both ends without converting. Comparing uses one process-wide collator built on first use.
 */
#include "common/QDText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <mutex>

namespace {

// One collator for the process: making one is costly, and compare() on a
// shared collator is safe from several threads.
const icu::Collator* caseInsensitiveCollator() {
    static std::once_flag once;
    static std::unique_ptr<icu::Collator> collator;
    // call_once runs the setup once even when threads race. A failed creation leaves the collator
    // null for good, and comparing then falls back to byte order.
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) {
            collator.reset();
            return;
        }
        // Secondary strength ignores case but still tells accents apart: "a" and "A" compare
        // equal, "a" and "á" do not.
        collator->setStrength(icu::Collator::SECONDARY);
    });
    return collator.get();
}

}  // namespace

std::string QDLowercaseString(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the mapping the same whatever the user's locale is.
    unicode.toLower(icu::Locale::getRoot());
    std::string lowered;
    unicode.toUTF8String(lowered);
    return lowered;
}

std::string QDTrimmedString(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());

    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // An invalid byte gives a negative code point, which stops the walk, so broken bytes at
        // either end stay in the result.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    // start and end are byte offsets on code-point boundaries, so the cut never splits a
    // character.
    return std::string(text.substr(start, end - start));
}

int QDLocalizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    if (const icu::Collator* collator = caseInsensitiveCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        // An ICU error, or texts that collate equal, fall through to byte order. For example, "a"
        // and "A" collate equal, so byte order puts "A" (0x41) first.
        if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}
