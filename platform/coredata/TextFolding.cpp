/*
 * Folds text for case and diacritic insensitive comparison with ICU: UTF-8 is decoded, then
 * optionally decomposed to NFD with each non-spacing mark dropped, then optionally case-folded,
 * and encoded as UTF-8 again.
 */
#include "platform/coredata/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

std::string foldTextForComparison(std::string_view text, bool caseInsensitive, bool diacriticInsensitive) {
    // With neither flag the bytes come back unchanged, without passing through ICU.
    if (!caseInsensitive && !diacriticInsensitive) return std::string(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (diacriticInsensitive) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        // If ICU fails to give or to apply the normalizer, diacritics stay while case folding
        // still applies.
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(unicode, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString stripped;
                // Walks by code point: char32At reads a whole surrogate pair and U16_LENGTH
                // advances by one or two units. "é" decomposes to "e" plus U+0301, a non-spacing
                // mark, so only "e" is kept.
                for (int32_t i = 0; i < decomposed.length();) {
                    UChar32 c = decomposed.char32At(i);
                    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
                    i += U16_LENGTH(c);
                }
                unicode = stripped;
            }
        }
    }
    if (caseInsensitive) unicode.foldCase();
    std::string result;
    unicode.toUTF8String(result);
    return result;
}
