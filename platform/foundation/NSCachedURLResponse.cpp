/*
 * Builds the immutable cached response by moving the response, body and user information into
 * members, with the storage policy as given.
 */
#include "platform/foundation/NSCachedURLResponse.h"

NSCachedURLResponse::NSCachedURLResponse(std::shared_ptr<NSURLResponse> response, NSData data, Value userInfo,
                                         NSURLCacheStoragePolicy storagePolicy)
    : response_(std::move(response)), data_(std::move(data)), userInfo_(std::move(userInfo)), storagePolicy_(storagePolicy) {}
