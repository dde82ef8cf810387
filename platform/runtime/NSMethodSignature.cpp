/*
 * Parses a type encoding into a return type and argument types, and pairs them with byte sizes
 * computed by TypeEncoding.
 */
#include "platform/runtime/NSMethodSignature.h"

#include <cctype>

#include "platform/foundation/NSException.h"
#include "platform/runtime/TypeEncoding.h"

NSMethodSignature::NSMethodSignature(Passkey, std::string types, std::string returnType, std::size_t returnLength,
                                     std::vector<std::string> arguments, std::size_t frameLength)
    : types_(std::move(types)),
      returnType_(std::move(returnType)),
      returnLength_(returnLength),
      arguments_(std::move(arguments)),
      frameLength_(frameLength) {}

std::shared_ptr<NSMethodSignature> NSMethodSignature::signatureWithObjCTypes(std::string_view text) {
    const std::string types = ObjCTypesWithoutQuotedNames(text);
    std::vector<std::string> parts;
    std::vector<std::size_t> sizes;
    std::size_t at = 0;
    // Each pass lets ObjCTypeLayout measure one complete type and how many characters it spans.
    // The type is stored without qualifiers, and any frame offset digits after it are skipped. For
    // example, "v24@0:8@16" yields "v", "@", ":" and "@".
    while (at < types.size()) {
        std::size_t size = 0, alignment = 0, length = 0;
        // Any text that does not start a complete type makes the whole signature invalid.
        if (!ObjCTypeLayout(std::string_view(types).substr(at), &size, &alignment, &length)) return nullptr;
        parts.emplace_back(ObjCTypeWithoutQualifiers(std::string_view(types).substr(at, length)));
        sizes.push_back(alignment ? (size + alignment - 1) / alignment * alignment : size);
        at += length;
        // Frame offsets (possibly negative) follow a type in compiler output.
        if (at < types.size() && types[at] == '-') ++at;
        while (at < types.size() && std::isdigit(static_cast<unsigned char>(types[at]))) ++at;
    }
    if (parts.empty()) return nullptr;
    std::size_t frame = 0;
    // Index 0 is the return type and is left out of the frame, so a void return is allowed. With
    // 8-byte pointers, "v@:@" gives a frame of 8 + 8 + 8 = 24.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (sizes[i] == 0) return nullptr;  // an argument of type void
        frame += sizes[i];
    }
    std::string returnType = parts.front();
    std::size_t returnLength = sizes.front();
    // Removes the return type, so argument indexes start at 0 for the receiver or block.
    parts.erase(parts.begin());
    return std::make_shared<NSMethodSignature>(Passkey{}, types, std::move(returnType), returnLength,
                                               std::move(parts), frame);
}

const std::string& NSMethodSignature::getArgumentTypeAtIndex(std::size_t index) const {
    if (index >= arguments_.size())
        throw NSException(NSInvalidArgumentException, "-[NSMethodSignature getArgumentTypeAtIndex:]: index (" +
                                                          std::to_string(index) + ") beyond bounds (" +
                                                          std::to_string(arguments_.size()) + ")");
    return arguments_[index];
}
