#pragma once
// Small helpers shared by the screens and the foundation code: the device's
// idiom, which interface orientations it supports and how tall a toolbar is
// in each, the current interface orientation, rectangle arithmetic and
// hexadecimal digests of bytes.
//
// The idiom answers are asked of the device once and then cached for the
// whole run (the device does not change kind); they are meant for the main
// thread but safe from any. Everything else holds no state.

#include <string>

#include "platform/foundation/NSData.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIInterfaceOrientation.h"

// True when the device's idiom is the pad; asked once, then cached.
bool IsPadIdiom();
// True when the device's idiom is the phone; asked once, then cached.
bool IsPhoneIdiom();
// Forgets both cached idiom answers, so the next question asks the device
// again: for a host that switches the simulated device, and for tests.
void ForgetCachedIdiom();

// Every orientation on a pad; elsewhere portrait and both landscapes, never
// upside down (nor 0 or a number above 4).
bool IsSupportedOrientation(UIInterfaceOrientation orientation);
// 44 on a pad and in the portrait orientations; 33 in every other orientation.
CGFloat ToolbarHeightForOrientation(UIInterfaceOrientation orientation);
// The shared application's status-bar orientation.
UIInterfaceOrientation CurrentInterfaceOrientation();

// The rectangle with the same origin, its width reduced by dx and its height by dy.
CGRect ShrinkRectSize(CGRect rect, CGFloat dx, CGFloat dy);

// The MD5 digest as 32 lowercase hexadecimal digits, in digest order.
std::string MD5HashFromData(const NSData& data);
// The SHA-1 digest as 40 lowercase hexadecimal digits, in digest order.
std::string SHA1HashFromData(const NSData& data);
