#pragma once
// Text helpers the content model shares: Unicode lower case, trimming of
// white space and line ends, and the user's locale's case-insensitive order.
//
// Texts are UTF-8; invalid bytes are carried through unchanged where possible.
// All functions are pure and safe from any thread.

#include <string>
#include <string_view>

// The text in lower case by the Unicode rules of no particular language.
std::string QDLowercaseString(std::string_view text);

// The text without white space or line ends at either end.
std::string QDTrimmedString(std::string_view text);

// Negative, zero or positive as `a` sorts before, with or after `b` in the
// current locale, ignoring case; texts that collate alike fall back to byte
// order so that the order is total.
int QDLocalizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
