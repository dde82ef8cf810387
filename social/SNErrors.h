#pragma once
// The social-network client's error vocabulary: its error domain, the codes it
// reports, the keys of its errors' user information, the reasons a login can
// fail for, and the name of the exception raised for misuse. Plain constants,
// usable from any thread.

#include <memory>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

inline constexpr const char* SNErrorDomain = "com.socialsdk.sdk";
inline constexpr const char* SNInvalidOperationException = "com.socialsdk.sdk:InvalidOperationException";

enum SNErrorCode : long {
    SNErrorInvalid = 0,
    SNErrorOperationCancelled = 1,
    SNErrorLoginFailedOrCancelled = 2,
    SNErrorRequestConnectionApi = 3,
    SNErrorProtocolMismatch = 4,
    SNErrorHTTPError = 5,
    SNErrorNonTextMimeTypeReturned = 6,
    SNErrorAppEventsIssue = 8,
    SNErrorSystemAPI = 9,
    SNErrorPublishInstallResponse = 10,
    SNErrorAppActivatedWhilePendingAppCall = 11,
    SNErrorSessionReconnectInProgress = 14,
    // Native dialogs and the app bridge.
    SNErrorDialog = 7,
    SNErrorUntrustedURL = 12,
    SNErrorMalformedURL = 13,
    SNErrorBlockedByRestrictedTreatment = 15,
};

inline constexpr const char* SNErrorInnerErrorKey = "com.socialsdk.sdk:ErrorInnerErrorKey";
inline constexpr const char* SNErrorParsedJSONResponseKey = "com.socialsdk.sdk:ParsedJSONResponseKey";
inline constexpr const char* SNErrorHTTPStatusCodeKey = "com.socialsdk.sdk:HTTPStatusCode";
inline constexpr const char* SNErrorSessionKey = "com.socialsdk.sdk:ErrorSessionKey";
inline constexpr const char* SNErrorUnprocessedURLKey = "com.socialsdk.sdk:UnprocessedURLKey";
inline constexpr const char* SNErrorLoginFailedReason = "com.socialsdk.sdk:ErrorLoginFailedReason";
inline constexpr const char* SNErrorLoginFailedOriginalErrorCode = "com.socialsdk.sdk:ErrorLoginFailedOriginalErrorCode";
inline constexpr const char* SNErrorDialogReasonKey = "com.socialsdk.sdk:DialogReasonKey";
inline constexpr const char* SNErrorAppEventsReasonKey = "com.socialsdk.sdk:AppEventsReasonKey";

inline constexpr const char* SNErrorLoginFailedReasonInlineCancelledValue = "com.socialsdk.sdk:InlineLoginCancelled";
inline constexpr const char* SNErrorLoginFailedReasonInlineNotCancelledValue = "com.socialsdk.sdk:ErrorLoginNotCancelled";
inline constexpr const char* SNErrorLoginFailedReasonUserCancelledValue = "com.socialsdk.sdk:UserLoginCancelled";
inline constexpr const char* SNErrorLoginFailedReasonUserCancelledSystemValue = "com.socialsdk.sdk:SystemLoginCancelled";
inline constexpr const char* SNErrorLoginFailedReasonOtherError = "com.socialsdk.sdk:UserLoginOtherError";
inline constexpr const char* SNErrorLoginFailedReasonSystemDisallowedWithoutErrorValue = "com.socialsdk.sdk:SystemLoginDisallowedWithoutError";
inline constexpr const char* SNErrorLoginFailedReasonSystemError = "com.socialsdk.sdk:SystemLoginError";
inline constexpr const char* SNErrorReauthorizeFailedReasonSessionClosed = "com.socialsdk.sdk:ErrorReauthorizeFailedReasonSessionClosed";
inline constexpr const char* SNErrorReauthorizeFailedReasonUserCancelled = "com.socialsdk.sdk:ErrorReauthorizeFailedReasonUserCancelled";
inline constexpr const char* SNErrorReauthorizeFailedReasonUserCancelledSystem = "com.socialsdk.sdk:ErrorReauthorizeFailedReasonUserCancelledSystem";
inline constexpr const char* SNErrorReauthorizeFailedReasonWrongUser = "com.socialsdk.sdk:ErrorReauthorizeFailedReasonWrongUser";

// The domain of the errors the social network's own application reports for a login.
inline constexpr const char* SNNativeApplicationErrorDomain = "com.facebook.Facebook.platform";
// The domain of the device's account store.
inline constexpr const char* SNAccountStoreErrorDomain = "com.apple.accounts";

// An error of the client's domain whose user info is `userInfo` (a dictionary or null).
std::shared_ptr<NSError> SNMakeError(long code, Value userInfo = Value());

// Why a native dialog could not be shown (under SNErrorDialogReasonKey).
inline constexpr const char* SNErrorDialogNotSupported = "com.socialsdk.sdk:DialogNotSupported";
inline constexpr const char* SNErrorDialogInvalidForSession = "DialogInvalidForSession";
inline constexpr const char* SNErrorDialogCantBeDisplayed = "DialogCantBeDisplayed";
inline constexpr const char* SNErrorDialogInvalidOpenGraphObject = "DialogInvalidOpenGraphObject";
inline constexpr const char* SNErrorDialogInvalidOpenGraphActionParameters = "DialogInvalidOpenGraphActionParameters";
