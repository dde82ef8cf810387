/*
 * Wraps a message for the user as an NSError in QDErrorDomain, code 0.
 */
#include "common/QDError.h"

QDError::QDError(std::string message) : NSError(QDErrorDomain, 0), errorMessage_(std::move(message)) {}

std::shared_ptr<QDError> QDError::errorWithMessage(std::string message) {
    return std::make_shared<QDError>(std::move(message));
}
