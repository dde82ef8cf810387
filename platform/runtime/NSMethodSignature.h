#pragma once
// NSMethodSignature: the return type and argument types of a method or a
// block, read from a type encoding (TypeEncoding.h). A method's arguments
// start with the receiver ("@") and the selector (":"); a block's with the
// block itself ("@?"). Frame offsets between the types ("v24@0:8@16") are
// accepted and ignored.
//
// Signatures are immutable once made and safe to share between threads.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NSMethodSignature final {
    struct Passkey {};

public:
    // nullptr when the text is not a sequence of complete types, or when an
    // argument has no size (void).
    static std::shared_ptr<NSMethodSignature> signatureWithObjCTypes(std::string_view types);

    const std::string& types() const { return types_; }
    std::size_t numberOfArguments() const { return arguments_.size(); }
    // The type of argument `index`; raises NSInvalidArgumentException past the end.
    const std::string& getArgumentTypeAtIndex(std::size_t index) const;
    const std::string& methodReturnType() const { return returnType_; }
    std::size_t methodReturnLength() const { return returnLength_; }
    // The bytes every argument takes, each padded up to its alignment.
    std::size_t frameLength() const { return frameLength_; }
    bool isVoidReturn() const { return returnLength_ == 0; }

    bool isEqual(const NSMethodSignature& other) const { return types_ == other.types_; }

    NSMethodSignature(Passkey, std::string types, std::string returnType, std::size_t returnLength,
                      std::vector<std::string> arguments, std::size_t frameLength);

private:
    std::string types_;  // as given, quoted class names removed
    std::string returnType_;
    std::size_t returnLength_ = 0;
    std::vector<std::string> arguments_;
    std::size_t frameLength_ = 0;
};
