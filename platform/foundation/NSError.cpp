/*
 * Builds and describes error values made of a domain, a numeric code and a user-info dictionary.
 * They can be created directly, through errorWithDomain, or from an errno value through
 * errorWithPOSIXCode. The description accessors read well-known keys out of the user info and fall
 * back to generic text. Archiving writes the domain, the code and only the archivable user-info
 * entries, and initWithCoder reads them back through errorWithDomain, so a decoded error passes
 * through the same constructor normalisation.
 */
#include "platform/foundation/NSError.h"

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSKeyedArchiver.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

NSError::NSError(std::string domain, long code, Value userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
    // Any user info that is not a dictionary, including the default-constructed Value, is replaced
    // by an empty dictionary. This keeps userInfo_ always a dictionary, which the lookups and the
    // iteration in encodeWithCoder rely on.
    if (!userInfo_.isDictionary()) userInfo_ = Value::dictionary();
}

std::shared_ptr<NSError> NSError::errorWithDomain(std::string domain, long code, Value userInfo) {
    return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
}

std::shared_ptr<NSError> NSError::errorWithPOSIXCode(int code, const std::string& path) {
    Value info = Value::dictionary();
    // The system's message for the errno becomes the description; an empty path leaves NSFilePath
    // unset.
    info.set(NSLocalizedDescriptionKey, Value(std::string(std::strerror(code))));
    if (!path.empty()) info.set(NSFilePathErrorKey, Value(path));
    return errorWithDomain(NSPOSIXErrorDomain, code, std::move(info));
}

std::string NSError::localizedDescription() const {
    if (const std::string* text = userInfo_[NSLocalizedDescriptionKey].ifText()) return *text;
    // Example: domain NSCocoaErrorDomain and code 4 with no description give "The operation
    // couldn’t be completed. (NSCocoaErrorDomain error 4.)".
    return fmt::format("The operation couldn\u2019t be completed. ({} error {}.)", domain_, code_);
}

std::string NSError::localizedFailureReason() const {
    if (const std::string* text = userInfo_[NSLocalizedFailureReasonErrorKey].ifText()) return *text;
    return {};
}

std::shared_ptr<NSError> NSError::underlyingError() const {
    return userInfo_[NSUnderlyingErrorKey].objectAs<NSError>();
}

std::string NSError::description() const {
    return fmt::format("Error Domain={} Code={} \"{}\" UserInfo={}", domain_, code_,
                       localizedDescription(), userInfo_.description());
}

bool NSError::isEqual(const NSObject& other) const {
    auto o = dynamic_cast<const NSError*>(&other);
    // The other object must be an NSError or a subclass with the same domain, code and equal user
    // info; no other state is compared.
    return o && o->domain_ == domain_ && o->code_ == code_ && o->userInfo_ == userInfo_;
}

void NSError::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(domain_, "NSDomain");
    coder.encodeInt64(code_, "NSCode");
    // A response or other helper object in the user info must not make the
    // whole error unarchivable; such entries are dropped.
    Value info = Value::dictionary();
    for (const auto& [key, value] : *userInfo_.ifDictionary())
        if (NSKeyedArchiver::isArchivable(value)) info.set(key, value);
    coder.encodeObject(info, "NSUserInfo");
}

std::shared_ptr<NSError> NSError::initWithCoder(NSCoder& decoder) {
    Value domain = decoder.decodeObjectForKey("NSDomain");
    // A missing or non-text domain makes decoding fail with nullptr. The code and user info are
    // not checked here; a non-dictionary user info becomes empty in the constructor.
    if (!domain.isText()) return nullptr;
    return errorWithDomain(*domain.ifText(), static_cast<long>(decoder.decodeInt64ForKey("NSCode")),
                           decoder.decodeObjectForKey("NSUserInfo"));
}
