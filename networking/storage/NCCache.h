#pragma once
// NCCache: a named two-level store: an in-memory map in front of one keyed
// archive file per key in <Caches>/com.tarnquill.sscache/<name>/. Images are
// stored as PNG files under an image key (the key, "@2x" on a scale-2
// screen, then ".png"). Nothing expires; files stay until removed.
//
// Ordering: memory changes happen on the caller's thread, in call order.
// File writes and removals run on a serial queue (labelled with the name)
// that every cache object of that name in the process shares, in call order
// across those objects, and are written atomically: a file holds a whole
// value or is absent, even after a kill. Opening a cache removes the
// temporary files that an interrupted earlier run left behind. A read that
// misses memory waits, through a synchronous existence test on that queue,
// for every write and removal asked for before it, so a read right after a
// write returns the written value and a read after removeAllObjects finds
// nothing, even with writes still in flight.
// Keys name their file with "/\?%*|"<>:" removed; a key whose file name
// would be empty, "." or ".." (or hold a NUL) is refused at both levels, so no
// key reaches outside the cache's folder.
// Threads: any. Blocks given to the block reads run on the cache's queue and
// must not call this cache's synchronous reads. File-system failures are
// silent; an unreadable file reads as nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSCache;
class UIImage;

class NCCache final : public NSObject {
public:
    // A cache of this name; creates its folder when missing.
    explicit NCCache(std::string name);
    // Empties the memory level; pending file work still completes (unless the
    // process ends first).
    ~NCCache() override;
    // The process-wide cache named "com.tarnquill.sscache.shared".
    static std::shared_ptr<NCCache> sharedCache();

    const std::string& name() const { return name_; }

    // The object from memory, else unarchived from its file (on the calling thread).
    Value objectForKey(const std::string& key);
    // The same read made on the cache's queue; `block` gets the object (null
    // when none) there, before this returns.
    void objectForKey(const std::string& key, const std::function<void(const Value&)>& block);
    bool objectExistsForKey(const std::string& key);
    // Stores the object (which must be archivable) in memory at once and in
    // its file later. A null object is ignored; an equal object whose file
    // exists is not written again.
    void setObject(const Value& object, const std::string& key);
    void removeObjectForKey(const std::string& key);
    // Empties memory at once and the folder later; the folder itself stays.
    void removeAllObjects();
    // The key's file path when objectExistsForKey says yes (the file may not
    // be written yet), else nullopt.
    std::optional<std::string> pathForKey(const std::string& key);

    std::shared_ptr<UIImage> imageForKey(const std::string& key);
    void imageForKey(const std::string& key, const std::function<void(const std::shared_ptr<UIImage>&)>& block);
    void setImage(const std::shared_ptr<UIImage>& image, const std::string& key);

private:
    // The key's file path whether or not the file exists; nullopt for a refused key.
    std::optional<std::string> filePathForKey(const std::string& key) const;
    bool fileExistsOnQueue(const std::string& path);
    using Reader = std::function<Value(const std::string& path)>;
    Value read(const std::string& key, const Reader& reader);
    void readOnQueue(const std::string& key, const Reader& reader, const std::function<void(const Value&)>& block);
    using Writer = std::function<void(const Value& object, const std::string& path)>;
    void write(const Value& object, const std::string& key, Writer writer);

    std::string name_;
    std::shared_ptr<NSCache> memory_;
    dispatch_queue_t queue_;
    std::string cacheDirectory_;
};
