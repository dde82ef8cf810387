/*
 * Stores a block's invoke function and type encoding, and parses the encoding on request.
 */
#include "platform/runtime/RuntimeBlock.h"

RuntimeBlock::RuntimeBlock(InvokeFunction invoke, std::string signature)
    : invoke_(invoke), signature_(std::move(signature)) {}

RuntimeBlock::~RuntimeBlock() = default;

std::shared_ptr<NSMethodSignature> RuntimeBlock::blockSignature() const {
    if (signature_.empty()) return nullptr;
    return NSMethodSignature::signatureWithObjCTypes(signature_);
}

void RuntimeBlockKeepReturnedObject(std::shared_ptr<NSObject> object) {
    // One slot per thread; each store releases the object the thread's previous block return kept.
    thread_local std::shared_ptr<NSObject> lastReturned;
    lastReturned = std::move(object);
}
