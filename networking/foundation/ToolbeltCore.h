#pragma once
// Small helpers shared by the screens and the foundation code: rectangle
// arithmetic and hexadecimal digests of bytes.
//
// Pure functions, safe from any thread.

#include <string>

#include "platform/foundation/NSData.h"
#include "platform/graphics/CGGeometry.h"

// The rectangle with the same origin, its width reduced by dx and its height by dy.
CGRect ShrinkRectSize(CGRect rect, CGFloat dx, CGFloat dy);

// The MD5 digest as 32 lowercase hexadecimal digits, in digest order.
std::string MD5HashFromData(const NSData& data);
// The SHA-1 digest as 40 lowercase hexadecimal digits, in digest order.
std::string SHA1HashFromData(const NSData& data);
