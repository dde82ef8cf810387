/*
 * Builds NSError values in the library's own domain, each overload adding more to the user-info
 * dictionary: a description, then a failed file path, or an underlying error.
 */
#include "analytics/MTError.h"

std::shared_ptr<NSError> MTError::errorWithCode(long code) { return NSError::errorWithDomain(kMTErrorDomain, code); }

std::shared_ptr<NSError> MTError::errorWithCode(long code, const std::string& description) {
    return NSError::errorWithDomain(kMTErrorDomain, code, Value::dictionary({{NSLocalizedDescriptionKey, description}}));
}

std::shared_ptr<NSError> MTError::errorWithCode(long code, const std::string& failedFilePath,
                                                const std::string& description) {
    return NSError::errorWithDomain(
        kMTErrorDomain, code,
        Value::dictionary({{NSLocalizedDescriptionKey, description}, {NSFilePathErrorKey, failedFilePath}}));
}

std::shared_ptr<NSError> MTError::errorWithCode(long code, const std::shared_ptr<NSError>& underlyingError,
                                                const std::string& description) {
    Value info = Value::dictionary({{NSLocalizedDescriptionKey, description}});
    // A null underlying error is left out of the dictionary instead of being stored as an empty
    // value, so only the description remains.
    if (underlyingError) info.set(NSUnderlyingErrorKey, Value(underlyingError));
    return NSError::errorWithDomain(kMTErrorDomain, code, std::move(info));
}
