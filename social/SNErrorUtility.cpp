/*
 * Sorts the client's errors into a category, an optional user-facing message and whether to notify
 * the user. fberrorGetCodeValueForError pulls the graph error code and subcode out of the parsed
 * JSON response in userInfo, classify maps the error and those numbers to a Message, and
 * fberrorCategoryFromError localizes that message when asked. Three one-call helpers chain these
 * steps with the first response element. fberrorForRetry and fberrorForSystemPasswordChange build
 * HTTP errors whose subcodes classify recognises, so they come back as known categories.
 */
#include "social/SNErrorUtility.h"

#include <array>

#include "social/SNAccessTokenData.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

namespace {

// One classification: category, localization key with its fallback text, and whether the user
// should be told; a null key means no message at all.
struct Message {
    SNErrorCategory category;
    const char* key;  // nullptr: no message
    std::string defaultText;
    bool notify;
};

constexpr const char* kOAuthDeviceText =
    "To use your Facebook account with this app, open Settings > Facebook and make sure this app is turned on.";
constexpr const char* kPasswordChangedDeviceText =
    "Your Facebook password has changed. To confirm your password, open Settings > Facebook and tap your name.";

std::string accountLockedText() {
    return "Your Facebook account is locked. Please log into " + SNUtility::mainWebHost() + " to continue.";
}

std::shared_ptr<NSError> innerErrorOf(const NSError& error) {
    return error.userInfo()[SNErrorInnerErrorKey].objectAs<NSError>();
}

// Builds an SNErrorHTTPError in the shape fberrorGetCodeValueForError reads, {"body": {"error":
// {"code": 190, "error_subcode": subcode}}}, with the inner error attached only when given.
std::shared_ptr<NSError> syntheticGraphError(int subcode, const std::shared_ptr<NSError>& innerError) {
    Value body = Value::dictionary(
        {{"error", Value::dictionary({{"code", 190}, {"error_subcode", subcode}})}});
    Value userInfo = Value::dictionary({{SNErrorParsedJSONResponseKey, Value::dictionary({{"body", body}})}});
    if (innerError) userInfo.set(SNErrorInnerErrorKey, Value(innerError));
    return SNMakeError(SNErrorHTTPError, userInfo);
}

// Null errors and errors outside SNErrorDomain are Invalid with no message. Checks run in order:
// login failures by reason, HTTP errors with code 102 or 190 by subcode, other HTTP errors by
// code, and anything else falls into the other category.
Message classify(const std::shared_ptr<NSError>& error, int code, int subcode) {
    if (!error || error->domain() != SNErrorDomain) return {SNErrorCategoryInvalid, nullptr, "", false};

    if (error->code() == SNErrorLoginFailedOrCancelled) {
        Value reason = error->userInfo()[SNErrorLoginFailedReason];
        std::string text = reason.isText() ? *reason.ifText() : "";
        // Any of these five reasons counts as the user cancelling, which gets no message and no
        // notification.
        static const std::array<const char*, 5> cancelled{
            SNErrorReauthorizeFailedReasonUserCancelled, SNErrorLoginFailedReasonInlineCancelledValue,
            SNErrorLoginFailedReasonUserCancelledSystemValue, SNErrorLoginFailedReasonUserCancelledValue,
            SNErrorReauthorizeFailedReasonUserCancelledSystem};
        for (const char* value : cancelled)
            if (text == value) return {SNErrorCategoryUserCancelled, nullptr, "", false};
        if (text == SNErrorLoginFailedReasonSystemDisallowedWithoutErrorValue)
            return {SNErrorCategoryServer, "SNE:OAuthDevice", kOAuthDeviceText, true};
        // A system error shows the inner error's own description when there is one, still under
        // the "SNE:DeviceError" key so a localized string can take its place.
        if (text == SNErrorLoginFailedReasonSystemError) {
            auto inner = innerErrorOf(*error);
            std::string fallback = inner ? inner->localizedDescription()
                                         : "Something went wrong. Please make sure you're connected to the internet "
                                           "and try again.";
            return {SNErrorCategoryServer, "SNE:DeviceError", fallback, true};
        }
        // For any other reason, an original code of 15, as a number or as text whose integer value
        // is 15, means cancelled; anything else, a missing code included, is Retry.
        Value original = error->userInfo()[SNErrorLoginFailedOriginalErrorCode];
        bool is15 = original.isNumber() ? original.integerValue() == 15
                                        : (original.isText() && original.integerValue() == 15);
        return {is15 ? SNErrorCategoryUserCancelled : SNErrorCategoryRetry, nullptr, "", false};
    }

    // code and subcode come from the caller, so an HTTP error without a parsed body arrives as 0
    // and 0 and skips this branch.
    if (error->code() == SNErrorHTTPError && (code == 102 || code == 190)) {
        bool fromSystem = SNErrorUtility::fberrorIsErrorFromSystemSession(error);
        switch (subcode) {
            case 65000: return {SNErrorCategoryRetry, nullptr, "", false};
            case 65001: return {SNErrorCategoryAuthenticationReopenSession, "SNE:PasswordChangedDevice", kPasswordChangedDeviceText, true};
            case 458:
                return {SNErrorCategoryAuthenticationReopenSession, "SNE:AppNotInstalled",
                        "Please log into this app again to reconnect your Facebook account.", false};
            case 459: return {SNErrorCategoryRetry, "SNE:WebLogIn", accountLockedText(), true};
            // Subcodes 460 and 463 depend on whether the session came from the system account: 460
            // then uses the device settings text, and 463 then shows no message.
            case 460:
                if (fromSystem)
                    return {SNErrorCategoryAuthenticationReopenSession, "SNE:PasswordChangedDevice", kPasswordChangedDeviceText, true};
                return {SNErrorCategoryAuthenticationReopenSession, "SNE:PasswordChanged",
                        "Your Facebook password has changed. Please log into this app again to reconnect your Facebook "
                        "account.",
                        false};
            case 463:
                if (fromSystem) return {SNErrorCategoryAuthenticationReopenSession, nullptr, "", false};
                return {SNErrorCategoryAuthenticationReopenSession, "SNE:ReconnectApplication",
                        "Please log into this app again to reconnect your Facebook account.", false};
            case 464: return {SNErrorCategoryAuthenticationReopenSession, "SNE:Unconfirmed", accountLockedText(), true};
            // Unknown subcodes still reopen the session; only code 190 from a system session adds
            // the settings text. Example: code 102, subcode 0, from a system session gives reopen
            // with no message.
            default:
                if (fromSystem && code == 190)
                    return {SNErrorCategoryAuthenticationReopenSession, "SNE:OAuthDevice", kOAuthDeviceText, true};
                return {SNErrorCategoryAuthenticationReopenSession, nullptr, "", false};
        }
    }

    if (error->code() == SNErrorHTTPError) {
        if (code == 1 || code == 2) return {SNErrorCategoryServer, nullptr, "", false};
        if (code == 4 || code == 17) return {SNErrorCategoryThrottling, nullptr, "", false};
        // Code 10 and every code from 200 to 299 inclusive are permission errors; for example, 250
        // asks the user to log in again, without notification.
        if (code == 10 || (code >= 200 && code <= 299))
            return {SNErrorCategoryPermissions, "SNE:GrantPermission",
                    "This app doesn't have permission to do this. To change permissions, try logging into the app "
                    "again.",
                    false};
        return {SNErrorCategoryFacebookOther, nullptr, "", false};
    }
    return {SNErrorCategoryFacebookOther, nullptr, "", false};
}

}  // namespace

SNErrorCategory SNErrorUtility::fberrorCategoryFromError(const std::shared_ptr<NSError>& error, int code, int subcode,
                                                         std::optional<std::string>* userMessage,
                                                         bool* shouldNotifyUser) {
    Message message = classify(error, code, subcode);
    // Each out-parameter is optional and skipped when null; a message without a key resets
    // userMessage rather than leaving the caller's earlier value.
    if (userMessage) {
        if (message.key)
            *userMessage = SNUtility::localizedStringForKey(message.key, message.defaultText);
        else
            userMessage->reset();
    }
    if (shouldNotifyUser) *shouldNotifyUser = message.notify;
    return message.category;
}

// Writes code and subcode only when they are found as numbers; otherwise the caller's values stay,
// which is why the helpers start both at 0.
void SNErrorUtility::fberrorGetCodeValueForError(const std::shared_ptr<NSError>& error, std::size_t index, int* code,
                                                 int* subcode) {
    if (!error) return;
    Value response = error->userInfo()[SNErrorParsedJSONResponseKey];
    // When the response is an array, index selects the element to read; the helpers below always
    // pass 0.
    if (response.isArray()) {
        // Copied out first: assigning a value its own element would read it after it is freed.
        Value element = response[index];
        response = std::move(element);
    }
    // If body or error is not a dictionary, nothing is written.
    Value body = response["body"];
    if (!body.isDictionary()) return;
    Value graphError = body["error"];
    if (!graphError.isDictionary()) return;
    if (code && graphError["code"].isNumber()) *code = static_cast<int>(graphError["code"].integerValue());
    if (subcode && graphError["error_subcode"].isNumber())
        *subcode = static_cast<int>(graphError["error_subcode"].integerValue());
}

// These three helpers share the same two steps and differ only in which out-parameter they ask
// for.
SNErrorCategory SNErrorUtility::errorCategoryForError(const std::shared_ptr<NSError>& error) {
    int code = 0, subcode = 0;
    fberrorGetCodeValueForError(error, 0, &code, &subcode);
    return fberrorCategoryFromError(error, code, subcode, nullptr, nullptr);
}

bool SNErrorUtility::shouldNotifyUserForError(const std::shared_ptr<NSError>& error) {
    int code = 0, subcode = 0;
    fberrorGetCodeValueForError(error, 0, &code, &subcode);
    bool notify = false;
    fberrorCategoryFromError(error, code, subcode, nullptr, &notify);
    return notify;
}

std::optional<std::string> SNErrorUtility::userMessageForError(const std::shared_ptr<NSError>& error) {
    int code = 0, subcode = 0;
    fberrorGetCodeValueForError(error, 0, &code, &subcode);
    std::optional<std::string> message;
    fberrorCategoryFromError(error, code, subcode, &message, nullptr);
    return message;
}

// The attached session is checked first; an error with no such session still counts when its inner
// error has the account store domain.
bool SNErrorUtility::fberrorIsErrorFromSystemSession(const std::shared_ptr<NSError>& error) {
    if (!error) return false;
    if (auto session = error->userInfo()[SNErrorSessionKey].objectAs<SNSession>()) {
        auto token = session->accessTokenData();
        if (token && token->loginType() == SNSessionLoginTypeSystemAccount) return true;
    }
    auto inner = innerErrorOf(*error);
    return inner && inner->domain() == SNAccountStoreErrorDomain;
}

// Reads back as code 190, subcode 65000, which classify answers as Retry with no message.
std::shared_ptr<NSError> SNErrorUtility::fberrorForRetry(const std::shared_ptr<NSError>& innerError) {
    return syntheticGraphError(65000, innerError);
}

// Reads back as code 190, subcode 65001: reopen the session, notify the user, and show the device
// password-changed text.
std::shared_ptr<NSError> SNErrorUtility::fberrorForSystemPasswordChange(const std::shared_ptr<NSError>& innerError) {
    return syntheticGraphError(65001, innerError);
}
