#pragma once
// What the site accepts as a user name, an e-mail address and a password when an
// account is made or changed. Plain functions with no state.

#include <string_view>

namespace demosite {

// 1 to 40 ASCII letters, digits, dots, dashes and underscores.
bool isAcceptableUsername(std::string_view name);

// One "@" with text before it, a dotted domain after it, no blanks, at most 254
// bytes. The client checks addresses more closely before it sends them.
bool isAcceptableEmail(std::string_view address);

// 1 to 200 bytes.
bool isAcceptablePassword(std::string_view password);

}  // namespace demosite
