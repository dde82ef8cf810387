/*
 * Text helpers: a height measure, query-string parsing and building, version comparison, and
 * hashing. Version order is built on compareWithNumbers, which walks two strings together and
 * compares each pair of digit runs by value through compareNumbers. Query parsing splits on '&' or
 * ';', then on '=', decodes both sides, and collects the values under each key in an array. Query
 * building escapes each value and joins the pairs with '&'.
 */
#include "networking/foundation/NSString+ToolbeltCore.h"

#include "networking/foundation/ToolbeltCore.h"
#include <cfloat>

#include "platform/foundation/NSString.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

bool isDelimiter(char c) {
    return c == '&' || c == ';';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Maps the sign of an int to the three comparison results; any negative value gives ascending.
NSComparisonResult order(int difference) {
    return difference < 0 ? NSOrderedAscending : difference > 0 ? NSOrderedDescending : NSOrderedSame;
}

// Compares two digit runs by their value, however long they are.
int compareNumbers(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // Leading zeros are stripped, keeping at least one digit, so "007" against "12" compares "7"
    // with "12": fewer digits means smaller, giving -1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // The runs have equal length here, so text order equals numeric order. The result is any
    // signed int, not only -1 or 1.
    return a.compare(b);
}

// Text order in which each run of digits counts as one number, so that
// "3.9" comes before "3.10" (a plain text comparison would say otherwise).
int compareWithNumbers(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Only when both sides are at a digit are the runs compared as numbers; a digit against a
        // letter falls through to a byte comparison.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t startA = i;
            std::size_t startB = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            // For "3.9" against "3.10": 3 equals 3, '.' equals '.', then "9" against "10" gives -1
            // by length.
            if (int c = compareNumbers(a.substr(startA, i - startA), b.substr(startB, j - startB))) return c;
            continue;
        }
        // Bytes are compared as unsigned, so bytes above 127 sort after ASCII.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one string is a prefix of the other, the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

CGFloat heightWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width,
                       NSLineBreakMode lineBreakMode) {
    // An unbounded height lets the text wrap freely at the given width, so only the height is
    // measured.
    return sizeWithFont(text, font, CGSizeMake(width, FLT_MAX), lineBreakMode).height;
}

// For "a=1&b;a=2" the result is {a: ["1","2"], b: [v]}, where v is a default-constructed Value
// because b has no '='.
Value queryContentsUsingEncoding(std::string_view text, NSStringEncoding encoding) {
    Value contents = Value::dictionary();
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = position;
        while (end < text.size() && !isDelimiter(text[end])) ++end;
        std::string_view pair = text.substr(position, end - position);
        position = end;
        while (position < text.size() && isDelimiter(text[position])) ++position;

        if (pair.empty()) continue;
        std::vector<std::string> parts = NSString::componentsSeparatedByString(pair, "=");
        // A pair with more than one '=', such as "x=1=2", is dropped entirely.
        if (parts.size() > 2) continue;
        std::optional<std::string> key = NSString::stringByReplacingPercentEscapes(parts[0], encoding);
        // A key or value that fails to decode drops the whole pair.
        if (!key) continue;
        Value value;
        if (parts.size() == 2) {
            std::optional<std::string> decoded = NSString::stringByReplacingPercentEscapes(parts[1], encoding);
            if (!decoded) continue;
            value = Value(*decoded);
        }
        ValueDictionary* dictionary = contents.ifDictionary();
        // A repeated key appends to its array, keeping the order in the text.
        if (Value* values = dictionary->find(*key))
            values->append(std::move(value));
        else
            dictionary->set(*key, Value(Value::Array{std::move(value)}));
    }
    return contents;
}

std::optional<std::string> stringByAddingPercentEscapesForURLParameter(std::string_view text) {
    // Also escapes the query's own separators, so "a&b=c" becomes "a%26b%3Dc" and cannot break the
    // pair.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "!*'();:@&=+$,/?%#[]");
}

std::string stringByAddingQueryDictionary(std::string_view text, const ValueDictionary& dictionary) {
    std::string pairs;
    for (const auto& [key, value] : dictionary) {
        if (!pairs.empty()) pairs += '&';
        // A value that is not text at all has nothing to escape into.
        pairs += key + "=" + stringByAddingPercentEscapesForURLParameter(value.stringValue()).value_or("");
    }
    std::string result(text);
    // Adds '?' when the text has no query yet, and '&' when it already has one.
    result += text.find('?') == std::string_view::npos ? "?" : "&";
    return result + pairs;
}

NSComparisonResult versionStringCompare(std::string_view version, std::string_view other) {
    // Splits on 'a', so "1.2a3" becomes ["1.2", "3"].
    std::vector<std::string> parts = NSString::componentsSeparatedByString(version, "a");
    std::vector<std::string> otherParts = NSString::componentsSeparatedByString(other, "a");
    if (int c = compareWithNumbers(parts[0], otherParts[0])) return order(c);
    // A release is newer than its alphas.
    if (parts.size() != otherParts.size()) return parts.size() < otherParts.size() ? NSOrderedDescending : NSOrderedAscending;
    if (parts.size() == 1) return NSOrderedSame;
    // Alpha numbers compare as ints, so "1.2a3" sorts before "1.2a10".
    int alpha = NSString::intValue(parts[1]);
    int otherAlpha = NSString::intValue(otherParts[1]);
    return order(alpha < otherAlpha ? -1 : alpha > otherAlpha ? 1 : 0);
}

std::string md5Hash(std::string_view text) {
    // Hashes the bytes of the text as given, with no re-encoding.
    return MD5HashFromData(NSData::fromString(text));
}

std::string sha1Hash(std::string_view text) {
    return SHA1HashFromData(NSData::fromString(text));
}
