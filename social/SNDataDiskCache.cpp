/*
 * Implements the two-level data cache. A read tries the in-memory NSCache first, then the file
 * that SNCacheIndex names, and copies a disk hit back into memory. A store goes to the index,
 * which picks a file name and calls back writeFileWithName, and then to memory. The object is the
 * index's file delegate, so file writes and deletions are queued on fileQueue_ in call order.
 * Every URL becomes a key through cacheKeyForURL first. Exceptions in the public calls are logged,
 * not passed on.
 */
#include "social/SNDataDiskCache.h"

#include <mutex>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/security/CommonDigest.h"
#include "social/SNAccessTokenData.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

namespace {

// The parameter name with its '=', so a match is always followed directly by the value.
constexpr const char* kAccessTokenParameter = "access_token=";

std::mutex sharedMutex;
std::shared_ptr<SNDataDiskCache>& sharedInstance() {
    // Allocated on the heap and never freed, so the shared pointer is not destroyed during static
    // teardown at exit.
    static auto* shared = new std::shared_ptr<SNDataDiskCache>();
    return *shared;
}

}  // namespace

std::shared_ptr<SNDataDiskCache> SNDataDiskCache::sharedCache() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    auto& shared = sharedInstance();
    // Created lazily under the mutex, so threads racing on first use all get the same instance.
    if (!shared) shared = create();
    return shared;
}

void SNDataDiskCache::resetSharedCacheForTesting() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    sharedInstance() = nullptr;
}

std::shared_ptr<SNDataDiskCache> SNDataDiskCache::create() {
    auto cache = std::make_shared<SNDataDiskCache>(Passkey{});
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    // With no caches folder found, the component is appended to an empty base path.
    cache->dataCachePath_ = NSString::stringByAppendingPathComponent(caches.empty() ? "" : caches.front(), "DataDiskCache");
    NSFileManager::defaultManager()->createDirectoryAtPath(cache->dataCachePath_, true);
    cache->fileQueue_ = dispatch_queue_create("File Cache Queue");
    // File I/O runs at background priority, below the index's low-priority database queue.
    dispatch_set_target_queue(cache->fileQueue_, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0));
    cache->cacheIndex_ = SNCacheIndex::create(cache->dataCachePath_);
    // The index is null when its database cannot be opened. The cache then works from memory
    // alone, and every later use of cacheIndex_ checks for null.
    if (cache->cacheIndex_) {
        cache->cacheIndex_->setDiskCapacity(kDiskCapacity);
        cache->cacheIndex_->setDelegate(cache);
    }
    cache->inMemoryCache_ = std::make_shared<NSCache>();
    cache->inMemoryCache_->setTotalCostLimit(kMemoryCapacity);
    return cache;
}

SNDataDiskCache::~SNDataDiskCache() {
    // Detaches itself so the index, which other owners may keep alive, stops asking this object
    // for file work.
    if (cacheIndex_) cacheIndex_->setDelegate(nullptr);
}

std::string SNDataDiskCache::digestedToken(const std::string& token) {
    return "sha256." + CCHexString(CC_SHA256(NSData::fromString(token)));
}

// A match is digested only at the start of the text or after '?', '&' or '/', so
// "my_access_token=" is left alone. The value runs to the next '&' or '#', or to the end. After a
// replacement, at is set so that at + nameLength is the end of the digest, and the search resumes
// there. For "x?access_token=abc&y=1", "abc" becomes "sha256." plus the hex digest.
std::string SNDataDiskCache::cacheKeyForURL(const std::string& absoluteString) {
    std::string key = absoluteString;
    const std::size_t nameLength = std::char_traits<char>::length(kAccessTokenParameter);
    for (std::size_t at = key.find(kAccessTokenParameter); at != std::string::npos;
         at = key.find(kAccessTokenParameter, at + nameLength)) {
        if (at > 0 && key[at - 1] != '?' && key[at - 1] != '&' && key[at - 1] != '/') continue;
        std::size_t start = at + nameLength;
        std::size_t end = key.find_first_of("&#", start);
        if (end == std::string::npos) end = key.size();
        std::string digest = digestedToken(key.substr(start, end - start));
        key.replace(start, end - start, digest);
        at = start + digest.size() - nameLength;
    }
    return key;
}

std::optional<NSData> SNDataDiskCache::dataForURL(const NSURL& url) {
    std::optional<NSData> found;
    try {
        std::string key = cacheKeyForURL(url.absoluteString());
        // Memory is checked first; its result is used only after the index has been told of the
        // access.
        Value inMemory = inMemoryCache_->objectForKey(key);
        // Asked even on a memory hit, so that the entry's access time moves.
        std::optional<std::string> fileName = cacheIndex_ ? cacheIndex_->fileNameForKey(key) : std::nullopt;
        // Assigns and returns the copy in one step; a memory hit never reads the file.
        if (const auto* data = inMemory.ifData()) return found = *data;
        if (!fileName) return std::nullopt;
        std::string path = NSString::stringByAppendingPathComponent(dataCachePath_, *fileName);
        // An indexed name whose file is not on disk yet, for example while its write still waits
        // on fileQueue_, counts as a miss.
        if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return std::nullopt;
        found = NSData::dataWithContentsOfFile(path);
        // The cost is the byte count, set against the 1 MiB total cost limit.
        if (found) inMemoryCache_->setObject(Value(*found), key, found->length());
    } catch (const std::exception& exception) {
        // Returns whatever was read before the exception, or nullopt.
        NSLog(std::string("SNDiskCache error: ") + exception.what());
    }
    return found;
}

void SNDataDiskCache::setData(const NSData& data, const NSURL& url) {
    try {
        std::string key = cacheKeyForURL(url.absoluteString());
        // The index call only queues the file write through the delegate, so the data goes into
        // memory at once either way.
        if (cacheIndex_) cacheIndex_->storeFileForKey(key, data);
        inMemoryCache_->setObject(Value(data), key, data.length());
    } catch (const std::exception& exception) {
        NSLog(std::string("SNDiskCache error: ") + exception.what());
    }
}

void SNDataDiskCache::removeDataForUrl(const NSURL& url) {
    try {
        std::string key = cacheKeyForURL(url.absoluteString());
        inMemoryCache_->removeObjectForKey(key);
        if (cacheIndex_) cacheIndex_->removeEntryForKey(key);
    } catch (const std::exception& exception) {
        NSLog(std::string("SNDiskCache error: ") + exception.what());
    }
}

void SNDataDiskCache::removeDataForSession(const SNSession* session) {
    if (!session || !cacheIndex_) return;
    // With excluding set, this drops every entry whose key lacks "access_token", that is, data
    // fetched without any token.
    cacheIndex_->removeEntries(std::string("access_token"), true);
    if (auto token = session->accessTokenData(); token && !token->accessToken().empty()) {
        // A key holds the digest of the token as it appeared in the URL, so both the raw token's
        // digest and its URL-encoded form's digest are searched. The second pass runs only when
        // encoding changed the token.
        std::string plain = digestedToken(token->accessToken());
        cacheIndex_->removeEntries(plain, false);
        std::string encoded = digestedToken(SNUtility::stringByURLEncodingString(token->accessToken()));
        if (encoded != plain) cacheIndex_->removeEntries(encoded, false);
    }
}

void SNDataDiskCache::writeFileWithName(SNCacheIndex&, const std::string& name, const NSData& data) {
    std::string path = NSString::stringByAppendingPathComponent(dataCachePath_, name);
    // Queued on fileQueue_ so the index, which calls this from its own queue, does not wait for
    // disk I/O. A later deletion of the same name runs after this write.
    dispatch_async(fileQueue_, [path, data] { data.writeToFile(path, true); });
}

void SNDataDiskCache::deleteFileWithName(SNCacheIndex&, const std::string& name) {
    std::string path = NSString::stringByAppendingPathComponent(dataCachePath_, name);
    // Same queue as writes, so a deletion never overtakes an earlier write of that file.
    dispatch_async(fileQueue_, [path] { NSFileManager::defaultManager()->removeItemAtPath(path); });
}
