#pragma once
// NSCachedURLResponse: a response and its body as the URL cache keeps them,
// with how it may be stored. A connection proposes one to its delegate
// (willCacheResponse) before storing it.
//
// Immutable; shared freely across threads.

#include <memory>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURLResponse;

enum NSURLCacheStoragePolicy : unsigned long {
    NSURLCacheStorageAllowed = 0,
    NSURLCacheStorageAllowedInMemoryOnly = 1,
    NSURLCacheStorageNotAllowed = 2,
};

class NSCachedURLResponse final : public NSObject {
public:
    NSCachedURLResponse(std::shared_ptr<NSURLResponse> response, NSData data, Value userInfo = Value(),
                        NSURLCacheStoragePolicy storagePolicy = NSURLCacheStorageAllowed);

    const std::shared_ptr<NSURLResponse>& response() const { return response_; }
    const NSData& data() const { return data_; }
    const Value& userInfo() const { return userInfo_; }
    NSURLCacheStoragePolicy storagePolicy() const { return storagePolicy_; }

private:
    std::shared_ptr<NSURLResponse> response_;
    NSData data_;
    Value userInfo_;
    NSURLCacheStoragePolicy storagePolicy_ = NSURLCacheStorageAllowed;
};
