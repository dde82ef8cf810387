#pragma once
// A failure value: domain, code and a user-info dictionary.
//
// Errors travel as std::shared_ptr<NSError> to failure blocks and to optional
// error out-parameters (std::shared_ptr<NSError>* error = nullptr). Subclasses
// (QDError, ...) override localizedDescription() where they carry their own text.
// Archivable: domain, code and the archivable part of the user info are
// stored; a subclass registers its own factory (or answers "NSError" from
// classNameForCoder) to be read back.

#include <memory>
#include <string>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";
inline constexpr const char* NSURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

inline constexpr const char* NSDebugDescriptionErrorKey = "NSDebugDescription";

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";

// Codes of NSCocoaErrorDomain.
enum : long {
    NSFileNoSuchFileError = 4,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadCorruptFileError = 259,
    NSFileReadNoSuchFileError = 260,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteFileExistsError = 516,
    NSFileWriteOutOfSpaceError = 640,
    NSPropertyListReadCorruptError = 3840,
    NSPropertyListWriteInvalidError = 3852,
    NSCoderReadCorruptError = 4864,
    NSCoderValueNotFoundError = 4865,
    NSCoderInvalidValueError = 4866,
};

class NSError : public NSObject, public NSCoding {
public:
    NSError(std::string domain, long code, Value userInfo = Value());

    static std::shared_ptr<NSError> errorWithDomain(std::string domain, long code,
                                                    Value userInfo = Value());
    // A POSIX failure (errno) about a file path, in NSPOSIXErrorDomain.
    static std::shared_ptr<NSError> errorWithPOSIXCode(int code, const std::string& path = {});

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    // Always a dictionary (empty when none was given).
    const Value& userInfo() const { return userInfo_; }

    // The user info's NSLocalizedDescription, else the platform's generic text
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    virtual std::string localizedDescription() const;
    // NSLocalizedFailureReason, or "" when absent.
    virtual std::string localizedFailureReason() const;
    // The error under NSUnderlyingError, or nullptr.
    std::shared_ptr<NSError> underlyingError() const;

    std::string description() const override;
    bool isEqual(const NSObject& other) const override;

    // Archiving: keys "NSDomain", "NSCode" and "NSUserInfo" (entries that
    // cannot be archived are left out).
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NSError> initWithCoder(NSCoder& decoder);

private:
    std::string domain_;
    long code_ = 0;
    Value userInfo_;
};

using NSErrorPtr = std::shared_ptr<NSError>;
