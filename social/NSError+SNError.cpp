/*
 * Free functions that pass an error unchanged to SNErrorUtility for its category, its user message
 * and whether to notify the user.
 */
#include "social/NSError+SNError.h"

SNErrorCategory fberrorCategory(const std::shared_ptr<NSError>& error) {
    return SNErrorUtility::errorCategoryForError(error);
}

std::optional<std::string> fberrorUserMessage(const std::shared_ptr<NSError>& error) {
    return SNErrorUtility::userMessageForError(error);
}

bool fberrorShouldNotifyUser(const std::shared_ptr<NSError>& error) {
    return SNErrorUtility::shouldNotifyUserForError(error);
}
