#pragma once
// Percent-encoding as OAuth signs it: every UTF-8 byte of a character other
// than an ASCII letter, a digit or one of "-._~" becomes "%XX" (upper-case).
// Pure functions, any thread.
#include <string>
#include <string_view>

std::string URLEncodedString(std::string_view text);
// Replaces every "%XX" escape, reading the bytes as UTF-8 ("+" stays "+").
// Text with a broken escape or bytes that are not UTF-8 comes back as it is.
std::string URLDecodedString(std::string_view text);
