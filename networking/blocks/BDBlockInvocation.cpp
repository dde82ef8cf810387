/*
 * Turns a block's type signature into a libffi call interface and calls the block with arguments
 * taken either from an intercepted message or from a shared frame. create() checks the method and
 * block signatures against each other, maps each type encoding to an ffi_type and prepares the cif
 * once. Structures without a shared descriptor get descriptors owned by the interface, which then
 * lives unchanged inside the invocation. invokeUsingInvocation() builds a frame of its own for
 * each call, while setArgument, invoke and getReturnValue share the slots_ frame under mutex_.
 * retainArguments() makes that shared frame keep its objects alive and its C strings copied, and
 * every later setArgument keeps this up.
 */
#include "networking/blocks/BDBlockInvocation.h"

#include <ffi.h>

#include <cstring>
#include <string_view>

#include "platform/foundation/NSObject.h"
#include "platform/runtime/TypeEncoding.h"

// The libffi call interface of one block, with every type descriptor it
// made for structures (the frame's prebuilt ones are shared statics).
struct BDCallInterface {
    // The prepared call keeps pointers into argumentTypes' storage and to the descriptors, so none
    // of them may change or move after ffi_prep_cif.
    ffi_cif cif{};
    ffi_type* returnType = nullptr;
    std::vector<ffi_type*> argumentTypes;  // entry 0: the block itself
    std::vector<std::size_t> slotSizes;    // padded size of each entry
    // Descriptors that mapStructure built, with their null-terminated element lists, held here so
    // they live exactly as long as the cif that refers to them.
    std::vector<std::unique_ptr<ffi_type>> ownedTypes;
    std::vector<std::unique_ptr<ffi_type*[]>> ownedElements;
};

namespace {

// Pointer-kind descriptors of our own: they travel as pointers, and their
// identity tells object and C-string slots apart for argument retention.
ffi_type gObjectType{sizeof(void*), alignof(void*), FFI_TYPE_POINTER, nullptr};
ffi_type gCStringType{sizeof(void*), alignof(void*), FFI_TYPE_POINTER, nullptr};
ffi_type gClassType{sizeof(void*), alignof(void*), FFI_TYPE_POINTER, nullptr};
ffi_type gSelectorType{sizeof(void*), alignof(void*), FFI_TYPE_POINTER, nullptr};

// The structures that delegate methods pass most, described once. Sizes are
// set here so that libffi never writes into these shared descriptors.
ffi_type* gRangeElements[] = {&ffi_type_uint64, &ffi_type_uint64, nullptr};
// Two 64-bit fields: 16 bytes, aligned to 8.
ffi_type gRangeType{16, 8, FFI_TYPE_STRUCT, gRangeElements};
ffi_type* gPairElements[] = {&ffi_type_double, &ffi_type_double, nullptr};
// Point and size share one element list of two doubles but stay separate descriptors.
ffi_type gPointType{16, 8, FFI_TYPE_STRUCT, gPairElements};
ffi_type gSizeType{16, 8, FFI_TYPE_STRUCT, gPairElements};
ffi_type* gRectElements[] = {&gPointType, &gSizeType, nullptr};
// A point followed by a size: 32 bytes.
ffi_type gRectType{32, 8, FFI_TYPE_STRUCT, gRectElements};

// Depth grows by one per structure level; deeper types map to nothing and are refused, which
// bounds the recursion through mapStructure.
constexpr int kMaxNesting = 32;

// Size rounded up to the alignment, e.g. size 12 with alignment 8 gives (12 + 7) / 8 * 8 = 16; an
// unreadable layout gives 0, which create() refuses.
std::size_t paddedSize(std::string_view type) {
    std::size_t size = 0, alignment = 0;
    if (!ObjCTypeLayout(type, &size, &alignment, nullptr)) return 0;
    return alignment ? (size + alignment - 1) / alignment * alignment : size;
}

// An integer descriptor chosen by byte size: 3 bytes travel as 32 bits, and anything over 4 as a
// pointer.
ffi_type* bySize(std::size_t size) {
    switch (size) {
    case 1: return &ffi_type_uint8;
    case 2: return &ffi_type_uint16;
    case 3:
    case 4: return &ffi_type_uint32;
    default: return &ffi_type_pointer;
    }
}

ffi_type* mapType(std::string_view type, BDCallInterface& owner, int depth);

// A structure of another shape: a descriptor with one element per field.
ffi_type* mapStructure(std::string_view type, BDCallInterface& owner, int depth) {
    // Quoted field names are dropped first, so a structure matches the shared descriptors however
    // its fields are named.
    const std::string bare = ObjCTypesWithoutQuotedNames(type);
    if (bare == "{_NSRange=QQ}") return &gRangeType;
    if (bare == "{CGPoint=dd}") return &gPointType;
    if (bare == "{CGSize=dd}") return &gSizeType;
    if (bare == "{CGRect={CGPoint=dd}{CGSize=dd}}") return &gRectType;

    std::size_t size = 0, alignment = 0, length = 0;
    if (!ObjCTypeLayout(bare, &size, &alignment, &length) || size == 0) return nullptr;
    std::string_view rest(bare);
    auto equals = rest.find('=');
    if (equals == std::string_view::npos) return nullptr;
    // length is the whole structure's encoding length; for "{P=ii}" it is 6 with '=' at 2, so
    // substr(3, 6 - 2 - 2) leaves "ii".
    rest = rest.substr(equals + 1, length - equals - 2);  // the fields, without the closing brace
    std::vector<ffi_type*> fields;
    while (!rest.empty()) {
        std::size_t fieldLength = 0;
        // Each field's own encoding length steps through the list; a field that cannot be read, or
        // maps to nothing or to void, refuses the whole structure.
        if (!ObjCTypeLayout(rest, nullptr, nullptr, &fieldLength)) return nullptr;
        ffi_type* field = mapType(rest.substr(0, fieldLength), owner, depth + 1);
        if (!field || field == &ffi_type_void) return nullptr;
        fields.push_back(field);
        rest = rest.substr(fieldLength);
    }
    // libffi reads the element list up to a null entry, hence one extra slot.
    auto elements = std::make_unique<ffi_type*[]>(fields.size() + 1);
    for (std::size_t i = 0; i < fields.size(); ++i) elements[i] = fields[i];
    elements[fields.size()] = nullptr;
    auto descriptor = std::make_unique<ffi_type>();
    descriptor->size = size;
    descriptor->alignment = static_cast<unsigned short>(alignment);
    descriptor->type = FFI_TYPE_STRUCT;
    descriptor->elements = elements.get();
    // The interface owns both arrays, so the returned raw pointer stays valid as long as the
    // interface does.
    owner.ownedElements.push_back(std::move(elements));
    owner.ownedTypes.push_back(std::move(descriptor));
    return owner.ownedTypes.back().get();
}

// The descriptor of one type by its first character; void for anything that
// cannot travel in a frame (the caller refuses it as an argument).
ffi_type* mapType(std::string_view type, BDCallInterface& owner, int depth) {
    if (depth > kMaxNesting) return nullptr;
    // Qualifiers before the type character are stripped so they do not decide the mapping.
    type = ObjCTypeWithoutQualifiers(type);
    if (type.empty()) return &ffi_type_void;
    switch (type[0]) {
    // Objects, classes, selectors and C strings get the distinct pointer descriptors above; other
    // pointers share libffi's.
    case '@': return &gObjectType;
    case '#': return &gClassType;
    case ':': return &gSelectorType;
    case '*': return &gCStringType;
    case '^':
    case '%': return &ffi_type_pointer;
    case 'c': return &ffi_type_sint8;
    case 'B':
    case 'C': return &ffi_type_uint8;
    case 's': return &ffi_type_sint16;
    case 'S': return &ffi_type_uint16;
    // 'l' and 'L' travel as 32-bit integers.
    case 'i':
    case 'l': return &ffi_type_sint32;
    case 'I':
    case 'L': return &ffi_type_uint32;
    case 'q': return &ffi_type_sint64;
    case 'Q': return &ffi_type_uint64;
    case 'f': return &ffi_type_float;
    case 'd': return &ffi_type_double;
    case 'D': return &ffi_type_longdouble;
    case '[':
    case 'b': {
        std::size_t size = 0;
        if (!ObjCTypeLayout(type, &size, nullptr, nullptr) || size == 0) return nullptr;
        return bySize(size);
    }
    case '{': return mapStructure(type, owner, depth);
    // Anything else, 'v' included, maps to void: accepted as a return type, refused as an argument
    // by create().
    default: return &ffi_type_void;
    }
}

// Stores the reason only when the caller asked for one; returning false lets callers write return
// refuse(...), nullptr.
bool refuse(std::string* whyRefused, std::string reason) {
    if (whyRefused) *whyRefused = std::move(reason);
    return false;
}

// The block must take what the method passes after its receiver and
// selector, and give back what the method returns.
bool signaturesAgree(const NSMethodSignature& method, const NSMethodSignature& block, std::string* whyRefused) {
    // The method's arguments 0 and 1 are the receiver and selector, the block's argument 0 is the
    // block itself, so block argument i lines up with method argument i + 1.
    if (method.numberOfArguments() < 2 || block.numberOfArguments() < 1)
        return refuse(whyRefused, "a signature without receiver or block argument");
    if (block.getArgumentTypeAtIndex(0) != "@?") return refuse(whyRefused, "the block's first argument is not a block");
    // E.g. a method with two parameters has four arguments, so the block needs three; the message
    // counts only visible parameters.
    if (block.numberOfArguments() != method.numberOfArguments() - 1)
        return refuse(whyRefused, "the block takes " + std::to_string(block.numberOfArguments() - 1) +
                                      " arguments, the method passes " +
                                      std::to_string(method.numberOfArguments() - 2));
    if (!ObjCTypesMatch(block.methodReturnType(), method.methodReturnType()))
        return refuse(whyRefused, "the block returns '" + block.methodReturnType() + "', the method '" +
                                      method.methodReturnType() + "'");
    for (std::size_t i = 1; i < block.numberOfArguments(); ++i) {
        if (!ObjCTypesMatch(block.getArgumentTypeAtIndex(i), method.getArgumentTypeAtIndex(i + 1)))
            return refuse(whyRefused, "argument " + std::to_string(i - 1) + " is '" + block.getArgumentTypeAtIndex(i) +
                                          "' in the block, '" + method.getArgumentTypeAtIndex(i + 1) +
                                          "' in the method");
    }
    return true;
}

}  // namespace

std::shared_ptr<BDBlockInvocation> BDBlockInvocation::create(std::shared_ptr<RuntimeBlock> block,
                                                             std::shared_ptr<NSMethodSignature> methodSignature,
                                                             std::string* whyRefused) {
    if (!block || !block->invokeFunction()) return refuse(whyRefused, "no block"), nullptr;
    if (!methodSignature) return refuse(whyRefused, "no method signature"), nullptr;
    auto blockSignature = block->blockSignature();
    if (!blockSignature) return refuse(whyRefused, "the block has no usable signature"), nullptr;
    if (!signaturesAgree(*methodSignature, *blockSignature, whyRefused)) return nullptr;

    auto interface = std::make_unique<BDCallInterface>();
    // Types come from the block's signature, which now agrees with the method's.
    interface->returnType = mapType(blockSignature->methodReturnType(), *interface, 0);
    if (!interface->returnType) return refuse(whyRefused, "the return type cannot be passed"), nullptr;
    const std::size_t count = blockSignature->numberOfArguments();
    // Frame entry 0 is the block pointer, so block signature argument i lands at frame index i.
    interface->argumentTypes.push_back(&ffi_type_pointer);
    interface->slotSizes.push_back(sizeof(void*));
    for (std::size_t i = 1; i < count; ++i) {
        const auto& type = blockSignature->getArgumentTypeAtIndex(i);
        ffi_type* mapped = mapType(type, *interface, 0);
        const std::size_t size = paddedSize(type);
        if (!mapped || mapped == &ffi_type_void || size == 0)
            return refuse(whyRefused, "argument " + std::to_string(i - 1) + " ('" + type + "') cannot be passed"),
                   nullptr;
        interface->argumentTypes.push_back(mapped);
        interface->slotSizes.push_back(size);
    }
    // count includes the block's own entry 0.
    if (ffi_prep_cif(&interface->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), interface->returnType,
                     interface->argumentTypes.data()) != FFI_OK)
        return refuse(whyRefused, "libffi cannot call this signature"), nullptr;
    // Passkey is private to the class, so construction happens only here, after every check.
    return std::make_shared<BDBlockInvocation>(Passkey{}, std::move(block), std::move(methodSignature),
                                               std::move(blockSignature), std::move(interface));
}

BDBlockInvocation::BDBlockInvocation(Passkey, std::shared_ptr<RuntimeBlock> block,
                                     std::shared_ptr<NSMethodSignature> methodSignature,
                                     std::shared_ptr<NSMethodSignature> blockSignature,
                                     std::unique_ptr<BDCallInterface> interface)
    : block_(std::move(block)),
      blockPointer_(block_.get()),
      methodSignature_(std::move(methodSignature)),
      blockSignature_(std::move(blockSignature)),
      interface_(std::move(interface)) {
    // A void return keeps no buffer: returnLength_ 0 turns setReturnValue and getReturnValue into
    // no-ops.
    returnLength_ = interface_->returnType == &ffi_type_void ? 0 : paddedSize(blockSignature_->methodReturnType());
    returnValue_.assign(returnLength_, 0);
    // slots_ skips frame entry 0, so slots_[i] holds frame entry i + 1.
    for (std::size_t i = 1; i < interface_->slotSizes.size(); ++i) slots_.emplace_back(interface_->slotSizes[i], 0);
}

BDBlockInvocation::~BDBlockInvocation() = default;

std::size_t BDBlockInvocation::parameterCount() const { return slots_.size(); }

// frame holds one pointer per entry to that argument's storage, entry 0 to a variable holding the
// block pointer.
void BDBlockInvocation::callWithFrame(void** frame, void* returnBuffer) const {
    // libffi widens small integer results to a full register.
    ffi_call(&interface_->cif, FFI_FN(block_->invokeFunction()), returnBuffer, frame);
}

bool BDBlockInvocation::invokeUsingInvocation(NSInvocation& invocation) {
    const auto& signature = invocation.methodSignature();
    // The same object or an equal signature; anything else is refused before any argument is read.
    if (!signature || !(signature.get() == methodSignature_.get() || signature->isEqual(*methodSignature_)))
        return false;
    // Only per-call buffers and the fixed slot sizes are touched, so no lock is taken until
    // setReturnValue.
    const std::size_t count = parameterCount();
    std::vector<std::vector<unsigned char>> buffers;
    buffers.reserve(count);
    std::vector<void*> frame;
    frame.reserve(count + 1);
    RuntimeBlock* blockPointer = blockPointer_;
    frame.push_back(&blockPointer);
    for (std::size_t i = 0; i < count; ++i) {
        // Each buffer is at least pointer-wide; invocation arguments start at index 2, after
        // receiver and selector.
        buffers.emplace_back(std::max(slots_[i].size(), sizeof(void*)), 0);
        invocation.getArgument(buffers.back().data(), i + 2);
        frame.push_back(buffers.back().data());
    }
    // At least sizeof(ffi_arg), since libffi may write a full register for narrower results.
    std::vector<unsigned char> result(std::max<std::size_t>(returnLength_, sizeof(ffi_arg)), 0);
    callWithFrame(frame.data(), result.data());
    if (returnLength_) {
        invocation.setReturnValue(result.data());
        setReturnValue(result.data());
    }
    return true;
}

void BDBlockInvocation::getArgument(void* buffer, std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size()) return;
    // Copies the full padded slot, so buffer must hold that many bytes; out-of-range indices leave
    // it untouched.
    std::memcpy(buffer, slots_[index].data(), slots_[index].size());
}

void BDBlockInvocation::setArgument(const void* buffer, std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size()) return;
    auto& slot = slots_[index];
    if (buffer) {
        std::memcpy(slot.data(), buffer, slot.size());
    } else {
        std::fill(slot.begin(), slot.end(), 0);
    }
    // The slot's frame index is one higher, since frame entry 0 is the block.
    if (argumentsRetained_) retainSlotLocked(index + 1);
}

// Must be called with mutex_ held; frameIndex 1 is the first parameter.
void BDBlockInvocation::retainSlotLocked(std::size_t frameIndex) {
    const ffi_type* type = interface_->argumentTypes[frameIndex];
    auto& slot = slots_[frameIndex - 1];
    // Only arguments typed exactly "@" are held, found again through weak_from_this; a null
    // pointer drops the previous hold.
    if (type == &gObjectType && blockSignature_->getArgumentTypeAtIndex(frameIndex) == "@") {
        NSObject* object = nullptr;
        std::memcpy(&object, slot.data(), sizeof object);
        retainedObjects_.erase(frameIndex);
        if (object) retainedObjects_[frameIndex] = object->weak_from_this().lock();
    } else if (type == &gCStringType) {
        const char* text = nullptr;
        std::memcpy(&text, slot.data(), sizeof text);
        auto existing = copiedStrings_.find(frameIndex);
        // The slot already points into its own copy, so copying again would copy the string onto
        // itself.
        if (existing != copiedStrings_.end() && existing->second.c_str() == text) return;
        if (!text) {
            copiedStrings_.erase(frameIndex);
            return;
        }
        // The map entry gives the text a stable address, and the slot is rewritten to point at it
        // instead of the caller's string.
        copiedStrings_[frameIndex] = std::string(text);  // NUL-terminated copy of our own
        const char* kept = copiedStrings_[frameIndex].c_str();
        std::memcpy(slot.data(), &kept, sizeof kept);
    }
}

void BDBlockInvocation::retainArguments() {
    std::lock_guard lock(mutex_);
    if (argumentsRetained_) return;
    // Retention is marked afterwards, so every later setArgument keeps it up.
    for (std::size_t i = 1; i <= slots_.size(); ++i) retainSlotLocked(i);
    argumentsRetained_ = true;
}

bool BDBlockInvocation::argumentsRetained() const {
    std::lock_guard lock(mutex_);
    return argumentsRetained_;
}

void BDBlockInvocation::clearArguments() {
    // With retained arguments, zeroing each slot also drops its held object or copied string,
    // since retainSlotLocked then sees null.
    for (std::size_t i = 0; i < parameterCount(); ++i) setArgument(nullptr, i);
}

void BDBlockInvocation::invoke() {
    std::vector<unsigned char> result(std::max<std::size_t>(returnLength_, sizeof(ffi_arg)), 0);
    {
        std::lock_guard lock(mutex_);
        std::vector<void*> frame;
        RuntimeBlock* blockPointer = blockPointer_;
        frame.push_back(&blockPointer);
        for (auto& slot : slots_) frame.push_back(slot.data());
        // The lock is held through the call, so the shared frame cannot change under the block.
        callWithFrame(frame.data(), result.data());
    }
    // Stored after unlocking, because setReturnValue takes the same non-recursive mutex.
    if (returnLength_) setReturnValue(result.data());
}

void BDBlockInvocation::getReturnValue(void* buffer) const {
    std::lock_guard lock(mutex_);
    // setReturnValue(nullptr) clears validReturn_, leaving buffer untouched again.
    if (validReturn_ && returnLength_) std::memcpy(buffer, returnValue_.data(), returnLength_);
}

void BDBlockInvocation::setReturnValue(const void* buffer) {
    if (!returnLength_) return;
    // Declared before the lock, so a released previous object is destroyed only after the mutex is
    // unlocked.
    std::shared_ptr<const NSObject> released;
    std::lock_guard lock(mutex_);
    if (!buffer) {
        validReturn_ = false;
        released = std::move(returnedObject_);
        return;
    }
    std::memcpy(returnValue_.data(), buffer, returnLength_);
    validReturn_ = true;
    // Only for a return type exactly "@", the returned object is kept alive alongside the copied
    // bytes, replacing any earlier one.
    if (blockSignature_->methodReturnType() == "@") {
        NSObject* object = nullptr;
        std::memcpy(&object, buffer, sizeof object);
        released = std::move(returnedObject_);
        returnedObject_ = object ? object->weak_from_this().lock() : nullptr;
    }
}
