#pragma once
// NSURLCache: responses kept for reuse, keyed by the request's absolute URL.
//
// Connections store the responses to GET requests that HTTP allows to keep
// (status 200, no "Cache-Control: no-store"), after the delegate's
// willCacheResponse, and answer later requests from it as their cache policy
// says (NSURLRequest.h): under the default policy a stored response is used
// while its "Cache-Control: max-age" or "Expires" says it is fresh.
//
// This cache lives in memory only (the disk capacity is kept for callers but
// not used); the least recently used responses go first when the memory
// capacity would be exceeded, and a response larger than a twentieth of it is
// not kept. Every member is safe from any thread at any time; in particular
// removeAllCachedResponses may be called while connections are storing.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class NSCachedURLResponse;
class NSURLRequest;
class URLCacheStore;

class NSURLCache final : public NSObject {
public:
    NSURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);
    ~NSURLCache() override;

    // The cache that connections use: 4 MB in memory unless replaced.
    static std::shared_ptr<NSURLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<NSURLCache> cache);

    // The stored response for the request's URL, fresh or not; nullptr when none.
    std::shared_ptr<NSCachedURLResponse> cachedResponseForRequest(const NSURLRequest& request) const;
    // Stores (or replaces) the response for the request's URL, unless its
    // storage policy forbids it or it is too large.
    void storeCachedResponse(const std::shared_ptr<NSCachedURLResponse>& cachedResponse, const NSURLRequest& request);
    void removeCachedResponseForRequest(const NSURLRequest& request);
    void removeAllCachedResponses();

    std::size_t memoryCapacity() const;
    void setMemoryCapacity(std::size_t capacity);
    std::size_t diskCapacity() const { return diskCapacity_; }
    void setDiskCapacity(std::size_t capacity) { diskCapacity_ = capacity; }
    // Bytes of bodies held now.
    std::size_t currentMemoryUsage() const;
    std::size_t currentDiskUsage() const { return 0; }

private:
    std::unique_ptr<URLCacheStore> store_;
    std::size_t diskCapacity_ = 0;
    std::string diskPath_;
};
