#pragma once
// SNDataDiskCache: response bodies that may be served again (pictures from
// the network's content-delivery hosts, Graph replies stored under a cache
// identity) kept in memory (at most 1 MiB by cost) and in a folder of files
// ("DataDiskCache" in the caches folder) indexed by SNCacheIndex, 10 MiB on
// disk at most.
//
// Keys are the URLs' texts, except that the value of every "access_token"
// parameter is replaced by its SHA-256 digest: no token is ever written to the
// index in the clear, yet a session's entries can still be found by it.
//
// Any thread may call it. File writes and deletions run in order on the
// serial queue "File Cache Queue" (background priority); reads run on the
// caller's thread. Without an index (the database could not be opened) it
// works from memory alone.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSCache.h"
#include "platform/foundation/NSData.h"
#include "social/SNCacheIndex.h"

class NSURL;
class SNSession;

class SNDataDiskCache final : public NSObject, public SNCacheIndexFileDelegate {
    struct Passkey {};

public:
    static constexpr uint32_t kDiskCapacity = 10485760;
    static constexpr std::size_t kMemoryCapacity = 1048576;

    SNDataDiskCache(Passkey) {}
    ~SNDataDiskCache() override;

    // The one cache of the process, made on first use under the home of that moment.
    static std::shared_ptr<SNDataDiskCache> sharedCache();
    // A cache over "<caches folder>/DataDiskCache" of the current home.
    static std::shared_ptr<SNDataDiskCache> create();
    // Forgets the shared cache, so that the next sharedCache() starts afresh (tests).
    static void resetSharedCacheForTesting();

    std::optional<NSData> dataForURL(const NSURL& url);
    void setData(const NSData& data, const NSURL& url);
    void removeDataForUrl(const NSURL& url);
    // Forgets what was fetched with the session's token and everything fetched without a token.
    void removeDataForSession(const SNSession* session);

    // The index key of a URL: its text with every access token digested.
    static std::string cacheKeyForURL(const std::string& absoluteString);
    static std::string digestedToken(const std::string& token);

    const std::string& dataCachePath() const { return dataCachePath_; }
    const dispatch_queue_t& fileQueue() const { return fileQueue_; }
    const std::shared_ptr<SNCacheIndex>& cacheIndex() const { return cacheIndex_; }
    std::size_t cacheSizeMemory() const { return inMemoryCache_->totalCostLimit(); }
    void setCacheSizeMemory(std::size_t limit) { inMemoryCache_->setTotalCostLimit(limit); }

    void writeFileWithName(SNCacheIndex& index, const std::string& name, const NSData& data) override;
    void deleteFileWithName(SNCacheIndex& index, const std::string& name) override;

private:
    std::shared_ptr<NSCache> inMemoryCache_;
    std::shared_ptr<SNCacheIndex> cacheIndex_;
    std::string dataCachePath_;
    dispatch_queue_t fileQueue_;
};
