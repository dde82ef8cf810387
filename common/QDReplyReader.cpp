#include "common/QDReplyReader.h"

#include <charconv>
#include <limits>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"

namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r'); }

}  // namespace

void QDReplyReader::foundCharacters(NSXMLParser&, const std::string& string) { currentChars_.append(string); }

namespace {

std::string_view trimmedAscii(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isAsciiSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isAsciiSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Most replies are ASCII at the edges; only other characters there (a
// no-break space, a line separator) need the full white-space set.
bool needsFullTrim(std::string_view text) {
    return !text.empty() &&
           (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80);
}

}  // namespace

std::string QDReplyReader::trimmed(std::string_view text) {
    text = trimmedAscii(text);
    if (needsFullTrim(text))
        return NSString::stringByTrimmingCharactersInSet(text, NSCharacterSet::whitespaceAndNewlineCharacterSet());
    return std::string(text);
}

std::string_view QDReplyReader::trimmedView() const {
    const std::string_view text = trimmedAscii(currentChars_);
    if (!needsFullTrim(text)) return text;
    trimmedBuffer_ = NSString::stringByTrimmingCharactersInSet(text, NSCharacterSet::whitespaceAndNewlineCharacterSet());
    return trimmedBuffer_;
}

int32_t QDReplyReader::intValue(std::string_view text) { return NSString::intValue(text); }

int64_t QDReplyReader::integerValue(std::string_view text) { return NSString::integerValue(text); }

bool QDReplyReader::boolValue(std::string_view text) { return NSString::boolValue(text); }

std::optional<QDCardId> QDReplyReader::cardIdValue(std::string_view text) {
    // Only plain decimal digits name a card: a sign, a base prefix or an
    // exponent read leniently would give distinct ids the same number.
    const std::string_view digits = trimmedAscii(text);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    QDCardId id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // beyond 64 bits
    return id;
}

// Read in place: a page has two counters a card.
uint32_t QDReplyReader::countValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '-') return 0;
    if (i < text.size() && text[i] == '+') ++i;
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > kLargest) return uint32_t(kLargest);
    }
    return uint32_t(value);
}
