#include "platform/ui/AlertTextLimit.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::string_view kEllipsis = "\u2026";
// How far back from a cut a space is looked for, so that the last word
// stays whole; further back the cut would waste too much of the bound.
constexpr std::size_t kWordLookBackBytes = 48;
// Bytes past the cut the grapheme rules may look at (combining marks that
// follow belong to the character before the cut).
constexpr std::size_t kGraphemeLookAheadBytes = 64;

// The length of the UTF-8 sequence starting at `at`; 1 for a byte that
// starts none (it then stands alone).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80)
        length = 1;
    else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    return length;
}

bool isLineBreak(std::string_view character) {
    return character == "\n" || character == "\r" || character == "\u2028" || character == "\u2029";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool onlyBlanks(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

// The cut moved back to the end of a user-perceived character (a base and
// its marks, an emoji sequence), unless that would lose half of the text.
std::size_t graphemeBoundaryAtOrBefore(std::string_view text, std::size_t cut) {
    const std::string_view window = text.substr(0, std::min(text.size(), cut + kGraphemeLookAheadBytes));
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, window.data(), static_cast<int64_t>(window.size()), &status);
    if (U_FAILURE(status)) return cut;
    std::unique_ptr<UText, decltype(&utext_close)> owned(utext, &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return cut;
    characters->setText(utext, status);
    if (U_FAILURE(status)) return cut;
    const auto at = static_cast<int32_t>(cut);
    if (characters->isBoundary(at)) return cut;
    const int32_t before = characters->preceding(at);
    // A single "character" of hundreds of marks is cut between code points instead.
    if (before == icu::BreakIterator::DONE || before < at / 2) return cut;
    return static_cast<std::size_t>(before);
}

// The cut moved back to a space shortly before it, so no word is torn.
std::size_t wordBoundaryAtOrBefore(std::string_view text, std::size_t cut) {
    if (cut < text.size() && isBlank(text[cut])) return cut;
    const std::size_t stop = cut > kWordLookBackBytes ? cut - kWordLookBackBytes : 0;
    // Blanks are single bytes that never occur inside a longer sequence.
    for (std::size_t at = cut; at > stop; --at)
        if (isBlank(text[at - 1])) return at - 1;
    return cut;
}

}  // namespace

std::string limitAlertText(std::string_view text) {
    std::size_t characters = 0;
    std::size_t lines = 1;
    std::size_t at = 0;
    std::size_t cut = std::string_view::npos;
    bool cutAtLineBreak = false;
    while (at < text.size()) {
        if (characters == kAlertTextMaxCharacters) {
            cut = at;
            break;
        }
        std::size_t length = sequenceLength(text, at);
        if (isLineBreak(text.substr(at, length))) {
            if (lines == kAlertTextMaxLines) {
                cut = at;
                cutAtLineBreak = true;
                break;
            }
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') length = 2;
            ++lines;
        }
        at += length;
        ++characters;
    }
    if (cut == std::string_view::npos || onlyBlanks(text.substr(cut))) {
        if (cut == std::string_view::npos) return std::string(text);
        std::string_view kept = text.substr(0, cut);
        while (!kept.empty() && isBlank(kept.back())) kept.remove_suffix(1);
        return std::string(kept);
    }
    if (!cutAtLineBreak) cut = wordBoundaryAtOrBefore(text, graphemeBoundaryAtOrBefore(text, cut));
    std::string_view kept = text.substr(0, cut);
    while (!kept.empty() && isBlank(kept.back())) kept.remove_suffix(1);
    std::string limited;
    limited.reserve(kept.size() + kEllipsis.size());
    limited.append(kept);
    limited.append(kEllipsis);
    return limited;
}
