// links: common
// Keyed archives as the caches and settings files hold them, with every
// archivable class of the application registered. An archive that unarchives
// to something archivable is archived again: that archive must unarchive
// without error, and archiving what it gives must write the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/QDCard.h"
#include "fuzz/FuzzSupport.h"
#include "networking/foundation/TBLinkedList.h"
#include "networking/http/NKCompoundResponseSerializer.h"
#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NKHTTPRequestOperationManager.h"
#include "networking/http/NKImageResponseSerializer.h"
#include "networking/http/NKJSONRequestSerializer.h"
#include "networking/http/NKJSONResponseSerializer.h"
#include "networking/http/NKPropertyListRequestSerializer.h"
#include "networking/http/NKPropertyListResponseSerializer.h"
#include "networking/http/NKURLLoadingArchiving.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

// Classes register their factories from their own source files; naming one
// function of each links those files, and so their registrations, in.
[[maybe_unused]] const void* const kArchivableClasses[] = {
    reinterpret_cast<const void*>(&QDCard::initWithCoder),
    reinterpret_cast<const void*>(&TBLinkedList::initWithCoder),
    reinterpret_cast<const void*>(&NKCompoundResponseSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKHTTPRequestOperation::initWithCoder),
    reinterpret_cast<const void*>(&NKHTTPRequestOperationManager::initWithCoder),
    reinterpret_cast<const void*>(&NKHTTPRequestSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKImageResponseSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKJSONRequestSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKJSONResponseSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKPropertyListRequestSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKPropertyListResponseSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKXMLParserResponseSerializer::initWithCoder),
    reinterpret_cast<const void*>(&NKArchivableURLRequest),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<NSError> error;
    const Value object = NSKeyedUnarchiver::unarchiveObjectWithData(NSData(data, size), &error);
    if (error) {
        fuzzCheck(object.isNull(), "a failed unarchiving gives nil");
        return 0;
    }
    (void)object.description();
    if (!NSKeyedArchiver::isArchivable(object)) return 0;

    const NSData archived = NSKeyedArchiver::archivedDataWithRootObject(object);
    std::shared_ptr<NSError> rereadError;
    const Value reread = NSKeyedUnarchiver::unarchiveObjectWithData(archived, &rereadError);
    fuzzCheck(rereadError == nullptr, "our own archive unarchives");
    fuzzCheck(NSKeyedArchiver::archivedDataWithRootObject(reread) == archived,
              "archiving what our own archive gives writes the same bytes");
    return 0;
}
