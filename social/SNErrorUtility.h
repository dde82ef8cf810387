#pragma once
// SNErrorUtility: sorts the errors the client reports into what the
// application should do about them (retry, reopen the session, ask for a
// permission, give up ...), says whether the user should be told and gives
// the message to show. It reads the error's code, the reason of a login
// failure and the Graph server's own code and subcode inside HTTP errors.
// Pure functions of the error; safe from any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"

enum SNErrorCategory : int {
    SNErrorCategoryInvalid = 0,
    SNErrorCategoryRetry = 1,
    SNErrorCategoryAuthenticationReopenSession = 2,
    SNErrorCategoryPermissions = 3,
    SNErrorCategoryServer = 4,
    SNErrorCategoryThrottling = 5,
    SNErrorCategoryUserCancelled = 6,
    SNErrorCategoryFacebookOther = -1,
};

class SNErrorUtility {
public:
    SNErrorUtility() = delete;

    static SNErrorCategory errorCategoryForError(const std::shared_ptr<NSError>& error);
    static bool shouldNotifyUserForError(const std::shared_ptr<NSError>& error);
    static std::optional<std::string> userMessageForError(const std::shared_ptr<NSError>& error);

    static SNErrorCategory fberrorCategoryFromError(const std::shared_ptr<NSError>& error, int code, int subcode,
                                                    std::optional<std::string>* userMessage,
                                                    bool* shouldNotifyUser);
    // The Graph "code" and "error_subcode" of the reply at `index`; missing
    // entries leave the out values untouched.
    static void fberrorGetCodeValueForError(const std::shared_ptr<NSError>& error, std::size_t index, int* code,
                                            int* subcode);
    static bool fberrorIsErrorFromSystemSession(const std::shared_ptr<NSError>& error);
    // The synthetic errors standing for "try again" and "the device account's password changed".
    static std::shared_ptr<NSError> fberrorForRetry(const std::shared_ptr<NSError>& innerError);
    static std::shared_ptr<NSError> fberrorForSystemPasswordChange(const std::shared_ptr<NSError>& innerError);
};
