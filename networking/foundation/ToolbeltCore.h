#pragma once
// Small helpers shared by the screens and the foundation code: hexadecimal
// digests of bytes.
//
// The digests are pure functions, safe from any thread.

#include <string>

#include "platform/foundation/NSData.h"

// The MD5 digest as 32 lowercase hexadecimal digits, in digest order.
std::string MD5HashFromData(const NSData& data);
// The SHA-1 digest as 40 lowercase hexadecimal digits, in digest order.
std::string SHA1HashFromData(const NSData& data);
