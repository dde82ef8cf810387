#pragma once
// Reading what the client puts into query strings and form bodies
// ("name=value&name=value", percent-escaped), and checking the values before any
// of them reaches storage. Plain functions and a small value class; no state,
// safe on any thread. Malformed input is reported as a reason text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demosite {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Decodes %XX escapes (and "+" as a space when asked); nullopt on a broken escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// Splits and decodes "a=1&b=2". Empty pieces are skipped; a name without "="
// has the empty value. Nullopt with a reason on a broken escape.
std::optional<FormFields> parseFormEncoded(std::string_view text, std::string* reason);

bool isValidUtf8(std::string_view text);

// Text a user may store and get back in an XML reply: valid UTF-8 without
// control characters other than tab, line feed and carriage return, and without
// the two non-characters XML forbids.
bool isStorableText(std::string_view text);

// The fields of one call, checked against the names the call accepts: unknown
// and repeated names, invalid UTF-8 and control characters are refused.
class FormValues {
public:
    static std::optional<FormValues> check(const FormFields& fields,
                                           const std::vector<std::string_view>& allowed,
                                           std::string* reason);

    // The value of a field, or nullptr when it was not sent.
    const std::string* find(std::string_view name) const;
    bool empty() const { return fields_.empty(); }
    const FormFields& fields() const { return fields_; }

private:
    FormFields fields_;
};

// Reads "1"/"0", "true"/"false" or "yes"/"no" (any case).
std::optional<bool> parseFlag(std::string_view text);

// Reads a positive decimal number of at most nine digits (no sign, no blanks).
std::optional<int> parsePositiveNumber(std::string_view text);

// ASCII lower case (the catalogue and the tags compare in ASCII).
std::string lowerAscii(std::string_view text);

std::string_view trimBlanks(std::string_view text);

// Pieces of a comma-separated text, trimmed and lower-cased, empty ones dropped,
// duplicates removed, in first-seen order.
std::vector<std::string> splitList(std::string_view text);

}  // namespace demosite
