#pragma once
// An error whose text is meant for the user: the message the screens show in
// an alert, in the domain "QDError" with code 0 and no user information. The
// API client makes them for local checks and for refusals the server words.
//
// Immutable once made; safe to hand between threads.

#include <memory>
#include <string>

#include "platform/foundation/NSError.h"

inline constexpr const char* QDErrorDomain = "QDError";

class QDError final : public NSError {
public:
    explicit QDError(std::string message);
    static std::shared_ptr<QDError> errorWithMessage(std::string message);

    const std::string& errorMessage() const { return errorMessage_; }
    // The message itself.
    std::string localizedDescription() const override { return errorMessage_; }

private:
    const std::string errorMessage_;
};
