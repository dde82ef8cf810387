#pragma once
// BDBlockInvocation: calls a runtime block (RuntimeBlock.h) with the
// arguments of an intercepted message and hands the block's result back to
// that message. A dynamic delegate makes one for each block that implements
// a protocol method; when the method's message arrives as an NSInvocation,
// its arguments after the receiver and the selector become the block's
// arguments, the block's invoke function is called through libffi, and the
// result is written into the invocation.
//
// A block is refused at creation, and never called, when it does not say
// what it takes (no signature), when one of its types cannot be passed, or
// when its signature differs from the method's (return type and each
// parameter); invokeUsingInvocation() refuses an invocation of another
// signature. A refused call does nothing, rather than call the block with
// wrong or stale arguments.
//
// invokeUsingInvocation() builds a call frame per call, so one block
// invocation may serve several threads at once. The frame-level interface
// (setArgument, invoke, getReturnValue) shares one frame and is guarded by a
// lock; its results are meaningful to one caller at a time.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/NSMethodSignature.h"
#include "platform/runtime/RuntimeBlock.h"

class NSObject;
struct BDCallInterface;

class BDBlockInvocation final {
    struct Passkey {};

public:
    // nullptr when refused (see above); `whyRefused` then says why.
    static std::shared_ptr<BDBlockInvocation> create(std::shared_ptr<RuntimeBlock> block,
                                                     std::shared_ptr<NSMethodSignature> methodSignature,
                                                     std::string* whyRefused = nullptr);

    // Copies the invocation's arguments 2... in, calls the block, copies its
    // result back. False (and nothing called) for an invocation whose
    // signature is not this block invocation's method signature.
    bool invokeUsingInvocation(NSInvocation& invocation);

    // The shared frame: block parameter `index` (0 is the first parameter
    // after the block itself), padded to its alignment. A null buffer zeroes it.
    void getArgument(void* buffer, std::size_t index) const;
    void setArgument(const void* buffer, std::size_t index);
    // Calls the block with the shared frame and stores its result.
    void invoke();
    // Leaves `buffer` untouched until a result was stored.
    void getReturnValue(void* buffer) const;
    void setReturnValue(const void* buffer);
    void retainArguments();
    bool argumentsRetained() const;
    void clearArguments();

    const std::shared_ptr<RuntimeBlock>& block() const { return block_; }
    const std::shared_ptr<NSMethodSignature>& methodSignature() const { return methodSignature_; }
    const std::shared_ptr<NSMethodSignature>& blockSignature() const { return blockSignature_; }
    std::size_t returnLength() const { return returnLength_; }

    BDBlockInvocation(Passkey, std::shared_ptr<RuntimeBlock> block, std::shared_ptr<NSMethodSignature> methodSignature,
                      std::shared_ptr<NSMethodSignature> blockSignature, std::unique_ptr<BDCallInterface> interface);
    ~BDBlockInvocation();

private:
    void callWithFrame(void** frame, void* returnBuffer) const;
    void retainSlotLocked(std::size_t frameIndex);
    std::size_t parameterCount() const;

    std::shared_ptr<RuntimeBlock> block_;
    RuntimeBlock* blockPointer_ = nullptr;  // frame entry 0 points here
    std::shared_ptr<NSMethodSignature> methodSignature_;
    std::shared_ptr<NSMethodSignature> blockSignature_;
    std::unique_ptr<BDCallInterface> interface_;
    std::size_t returnLength_ = 0;

    mutable std::mutex mutex_;
    std::vector<std::vector<unsigned char>> slots_;  // frame entries 1... (entry 0 is the block)
    std::vector<unsigned char> returnValue_;
    bool validReturn_ = false;
    bool argumentsRetained_ = false;
    std::map<std::size_t, std::shared_ptr<const NSObject>> retainedObjects_;
    std::map<std::size_t, std::string> copiedStrings_;
    std::shared_ptr<const NSObject> returnedObject_;
};
