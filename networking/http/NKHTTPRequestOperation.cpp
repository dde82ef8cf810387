/*
 * Adds response serialization and HTTP resume to the connection operation. The serializer is made
 * lazily under the operation's lock. It is asked only for a finished operation without error, and
 * its object and any refusal are cached until a new serializer is set. The completion block runs
 * on a process-wide concurrent queue, reads error() and responseObject() there, then posts one
 * outcome to the completion queue inside a dispatch group. Archiving adds the serializer after the
 * base's keys and restores it after the request.
 */
#include "networking/http/NKHTTPRequestOperation.h"

#include "networking/http/NKHTTPResponseSerializer.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSHTTPURLResponse.h"
#include "platform/foundation/NSOutputStream.h"
#include "platform/foundation/NSStream.h"
#include "platform/foundation/NSURLRequest.h"

namespace {

const NSCodingRegistration registration("NKHTTPRequestOperation", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return NKHTTPRequestOperation::initWithCoder(decoder);
});

// The queue and group below are never destroyed: work still finishing on
// other threads while the process exits reaches them after static destructors.
const dispatch_queue_t& processingQueue() {
    // Concurrent, so serializing one large response does not hold up the completion work of other
    // operations.
    static const auto* queue = new dispatch_queue_t(
        dispatch_queue_create("com.vessamont.networking.http-request.processing", DISPATCH_QUEUE_CONCURRENT));
    return *queue;
}

const dispatch_group_t& HTTPCompletionGroup() {
    static const auto* group = new dispatch_group_t(dispatch_group_create());
    return *group;
}

}  // namespace

NKHTTPRequestOperation::NKHTTPRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKURLConnectionOperation(std::move(request)) {}

std::shared_ptr<NSHTTPURLResponse> NKHTTPRequestOperation::response() const {
    return std::dynamic_pointer_cast<NSHTTPURLResponse>(NKURLConnectionOperation::response());
}

const std::shared_ptr<NKHTTPResponseSerializer>& NKHTTPRequestOperation::serializerLocked() const {
    // A flag, not a null check, marks the choice, so a serializer explicitly set to nullptr stays
    // null instead of being replaced by the plain one.
    if (!responseSerializerChosen_) {
        responseSerializer_ = NKHTTPResponseSerializer::serializer();
        responseSerializerChosen_ = true;
    }
    return responseSerializer_;
}

std::shared_ptr<NKHTTPResponseSerializer> NKHTTPRequestOperation::responseSerializer() const {
    std::lock_guard guard(lock());
    return serializerLocked();
}

void NKHTTPRequestOperation::setResponseSerializer(std::shared_ptr<NKHTTPResponseSerializer> serializer) {
    std::lock_guard guard(lock());
    responseSerializer_ = std::move(serializer);
    responseSerializerChosen_ = true;
    // The cached results came from the old serializer; clearing them makes the next
    // responseObject() ask the new one.
    responseObject_ = Value();
    responseSerializationError_.reset();
}

Value NKHTTPRequestOperation::responseObject() {
    std::lock_guard guard(lock());
    // The serializer runs only while the cached object is null. A serializer that returns null is
    // therefore asked again on every call.
    if (responseObject_.isNull() && isFinished() && !error() && serializerLocked()) {
        std::shared_ptr<NSError> serializationError;
        responseObject_ = serializerLocked()->responseObjectForResponse(NKURLConnectionOperation::response(),
                                                                        responseDataLocked(), &serializationError);
        // A recorded refusal takes precedence over the transport error in error(), which the
        // completion block checks right after.
        if (serializationError) responseSerializationError_ = serializationError;
    }
    return responseObject_;
}

std::shared_ptr<NSError> NKHTTPRequestOperation::error() const {
    std::lock_guard guard(lock());
    return responseSerializationError_ ? responseSerializationError_ : NKURLConnectionOperation::error();
}

void NKHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) {
    // The block holds the operation until it has run; the base releases the
    // block afterwards, which ends that hold. It goes straight to the
    // processing queue: passing through the completion queue first would
    // only cost a trip to the main thread and back. It runs as a member of
    // the completion group, and submits the outcome to that group before it
    // returns, so the group does not empty in between.
    auto self = sharedFromThis<NKHTTPRequestOperation>();
    setCompletionBlockOnQueue(
        [self, success, failure] {
            // The fallbacks are read when the block runs, so a queue or group set after this call
            // still applies.
            const auto group = self->completionGroup() ? self->completionGroup() : HTTPCompletionGroup();
            const auto queue = self->completionQueue() ? self->completionQueue() : dispatch_get_main_queue();
            auto fail = [&](const std::shared_ptr<NSError>& error) {
                if (failure) dispatch_group_async(group, queue, [self, failure, error] { failure(self, error); });
            };
            // Transport failure or cancellation goes to failure without the serializer ever being
            // asked.
            if (auto error = self->error()) {
                fail(error);
            } else {
                // Serialization happens here, on the processing queue, not on the completion
                // queue. The second error() check catches a refusal the serializer just recorded.
                Value object = self->responseObject();
                if (auto refused = self->error())
                    fail(refused);
                else if (success)
                    dispatch_group_async(group, queue, [self, success, object] { success(self, object); });
            }
        },
        processingQueue());
}

void NKHTTPRequestOperation::pause() {
    uint64_t offset = 0;
    auto stream = outputStream();
    // The resume offset is the file stream's current offset if it reports one, else the bytes held
    // in memory, else 0. Example: 1500 bytes written gives "Range: bytes=1500-".
    const Value fileOffset = stream->propertyForKey(NSStreamFileCurrentOffsetKey);
    if (fileOffset.isNumber()) {
        offset = static_cast<uint64_t>(fileOffset.integerValue());
    } else if (const int64_t held = stream->lengthWrittenToMemory(); held >= 0) {
        offset = static_cast<uint64_t>(held);
    }
    auto current = request();
    // Without a request a blank one is made, so the Range header still has a request to go on.
    auto resumed = current ? current->mutableCopy() : std::make_shared<NSMutableURLRequest>(nullptr);
    if (auto http = response())
        if (auto tag = http->allHeaderFields().value("ETag")) resumed->setValue(*tag, "If-Range");
    resumed->setValue("bytes=" + std::to_string(offset) + "-", "Range");
    // The ranged request is installed before the base pause runs.
    setRequest(resumed);
    NKURLConnectionOperation::pause();
}

std::shared_ptr<NKURLConnectionOperation> NKHTTPRequestOperation::copy() const {
    auto operation = std::make_shared<NKHTTPRequestOperation>(request());
    // A copy of the serializer, so changes to one operation's serializer do not reach the other.
    if (auto serializer = responseSerializer()) operation->setResponseSerializer(serializer->copy());
    operation->setCompletionQueue(completionQueue());
    operation->setCompletionGroup(completionGroup());
    return operation;
}

void NKHTTPRequestOperation::encodeWithCoder(NSCoder& coder) const {
    NKURLConnectionOperation::encodeWithCoder(coder);
    coder.encodeObject(Value(responseSerializer()), "responseSerializer");
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperation::initWithCoder(NSCoder& decoder) {
    // The request is decoded first because the constructor needs it; the remaining keys follow in
    // decodeWithCoder.
    auto operation = std::make_shared<NKHTTPRequestOperation>(decoder.decodeObjectOfClass<NSURLRequest>("request"));
    operation->decodeWithCoder(decoder);
    return operation;
}

void NKHTTPRequestOperation::decodeWithCoder(NSCoder& decoder) {
    NKURLConnectionOperation::decodeWithCoder(decoder);
    if (auto serializer = decoder.decodeObjectOfClass<NKHTTPResponseSerializer>("responseSerializer"))
        setResponseSerializer(std::move(serializer));
}
