/*
 * Makes client-domain errors, replacing a null user info with an empty dictionary.
 */
#include "social/SNErrors.h"

std::shared_ptr<NSError> SNMakeError(long code, Value userInfo) {
    return NSError::errorWithDomain(SNErrorDomain, code, userInfo.isNull() ? Value::dictionary() : std::move(userInfo));
}
