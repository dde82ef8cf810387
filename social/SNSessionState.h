/*
 * Defines the session states and the audience and login-behavior enums. As a worked case, state &
 * SNSessionStateOpenBit is nonzero for 513 and 514, state & SNSessionStateTerminalBit is nonzero
 * for 257 and 258, and both are zero for the created states 0 to 2.
 */
#pragma once
// The states of a session. Bit 256 marks the closed states, bit 512 the open ones.

#include <cstdint>

enum SNSessionState : int32_t {
    SNSessionStateCreated = 0,
    SNSessionStateCreatedTokenLoaded = 1,
    SNSessionStateCreatedOpening = 2,
    SNSessionStateClosedLoginFailed = 257,
    SNSessionStateClosed = 258,
    SNSessionStateOpen = 513,
    SNSessionStateOpenTokenExtended = 514,
};

inline constexpr int32_t SNSessionStateTerminalBit = 256;
inline constexpr int32_t SNSessionStateOpenBit = 512;

enum SNSessionDefaultAudience : int {
    SNSessionDefaultAudienceNone = 0,
    SNSessionDefaultAudienceOnlyMe = 10,
    SNSessionDefaultAudienceFriends = 20,
    SNSessionDefaultAudienceEveryone = 30,
};

enum SNSessionLoginBehavior : int {
    SNSessionLoginBehaviorWithFallbackToWebView = 0,
    SNSessionLoginBehaviorWithNoFallbackToWebView = 1,
    SNSessionLoginBehaviorForcingWebView = 2,
    SNSessionLoginBehaviorUseSystemAccountIfPresent = 3,
};
