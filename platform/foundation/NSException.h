#pragma once
// Misuse by a caller "raises": an NSException is thrown as a C++ exception.
// Never throw one across a callback boundary into platform code, and never let
// one escape a thread; code that runs callbacks catches and reports it.

#include <exception>
#include <string>

#include "platform/foundation/Value.h"

class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason, Value userInfo = Value());

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    const Value& userInfo() const { return userInfo_; }
    const char* what() const noexcept override { return what_.c_str(); }

    [[noreturn]] static void raise(std::string name, std::string reason);

private:
    std::string name_;
    std::string reason_;
    Value userInfo_;
    std::string what_;
};

// Names of the exceptions raised by the platform layer.
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSGenericException = "NSGenericException";
inline constexpr const char* NSInvalidArchiveOperationException = "NSInvalidArchiveOperationException";
inline constexpr const char* NSInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";
