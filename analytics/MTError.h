#pragma once
// Errors of the analytics library, all in its own domain: the description
// under the localized-description key, a file path and an underlying error
// under theirs. Any thread.

#include <memory>
#include <string>

#include "platform/foundation/NSError.h"

inline constexpr const char* kMTErrorDomain = "com.appmetrics.error";

class MTError final {
public:
    MTError() = delete;
    static std::shared_ptr<NSError> errorWithCode(long code);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::string& description);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::string& failedFilePath,
                                                  const std::string& description);
    static std::shared_ptr<NSError> errorWithCode(long code, const std::shared_ptr<NSError>& underlyingError,
                                                  const std::string& description);
};
