#include "networking/storage/NCCache.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/foundation/NSCache.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

constexpr const char* kSharedCacheName = "com.tarnquill.sscache.shared";
constexpr const char* kFolderName = "com.tarnquill.sscache";

// Characters that never reach a file name. All are ASCII, so removing them
// byte by byte leaves the rest of a UTF-8 key intact.
constexpr std::string_view kRemovedCharacters = "/\\?%*|\"<>:";

std::string sanitizedFileName(const std::string& key) {
    std::string name;
    name.reserve(key.size());
    for (char c : key)
        if (kRemovedCharacters.find(c) == std::string_view::npos) name += c;
    return name;
}

// A name that would point at the folder itself or its parent, or that the
// system would cut short at a NUL, must never become a path.
bool isSafeFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// Every cache object of one name shares one file queue, so file changes keep
// the order they were asked in across objects: a newer object's
// removeAllObjects is never undone by an older object's pending writes.
// Queues are kept for the whole process (a handful of names) and never
// destroyed, as worker threads may still run them at exit.
dispatch_queue_t fileQueueForName(const std::string& name) {
    static std::mutex* mutex = new std::mutex;
    static auto* queues = new std::map<std::string, dispatch_queue_t>;
    std::lock_guard<std::mutex> lock(*mutex);
    auto& queue = (*queues)[name];
    if (!queue) queue = dispatch_queue_create(name, DISPATCH_QUEUE_SERIAL);
    return queue;
}

// A process that ends in the middle of an atomic write leaves its temporary
// file behind. Run on the cache's queue, where no write of this process is
// under way.
void removeLeftoverTemporaryFiles(const std::string& directory) {
    NSFileManager files;
    if (auto names = files.contentsOfDirectoryAtPath(directory))
        for (const auto& name : *names)
            if (NSIsAtomicWriteTemporaryFileName(name)) files.removeItemAtPath(directory + "/" + name);
}

std::string imageKey(const std::string& key) {
    return key + (UIGraphicsGetMainScreenScale() == 2.0 ? "@2x" : "") + ".png";
}

Value readArchive(const std::string& path) {
    return NSKeyedUnarchiver::unarchiveObjectWithFile(path);
}

Value readImage(const std::string& path) {
    auto image = UIImage::imageWithContentsOfFile(path);
    return image ? Value(image) : Value();
}

void writeArchive(const Value& object, const std::string& path) {
    NSKeyedArchiver::archiveRootObject(object, path);
}

void writeImage(const Value& object, const std::string& path) {
    if (auto png = UIImagePNGRepresentation(object.objectAs<UIImage>())) png->writeToFile(path, true);
}

}  // namespace

NCCache::NCCache(std::string name)
    : name_(std::move(name)),
      memory_(std::make_shared<NSCache>()),
      queue_(fileQueueForName(name_)),
      cacheDirectory_(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).back() + "/" +
                      kFolderName + "/" + name_) {
    memory_->setName(name_);
    NSFileManager files;
    if (!files.fileExistsAtPath(cacheDirectory_)) files.createDirectoryAtPath(cacheDirectory_, true);
    dispatch_async(queue_, [directory = cacheDirectory_] { removeLeftoverTemporaryFiles(directory); });
}

NCCache::~NCCache() {
    memory_->removeAllObjects();
}

std::shared_ptr<NCCache> NCCache::sharedCache() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared = new std::shared_ptr<NCCache>(std::make_shared<NCCache>(kSharedCacheName));
    return *shared;
}

std::optional<std::string> NCCache::filePathForKey(const std::string& key) const {
    std::string fileName = sanitizedFileName(key);
    if (!isSafeFileName(fileName)) return std::nullopt;
    return cacheDirectory_ + "/" + fileName;
}

bool NCCache::fileExistsOnQueue(const std::string& path) {
    bool exists = false;
    dispatch_sync(queue_, [&] { exists = NSFileManager().fileExistsAtPath(path); });
    return exists;
}

Value NCCache::read(const std::string& key, const Reader& reader) {
    auto path = filePathForKey(key);
    if (!path) return Value();
    Value object = memory_->objectForKey(key);
    if (!object.isNull()) return object;
    // Waiting on the queue lets every earlier write and removal land first.
    if (!fileExistsOnQueue(*path)) return Value();
    object = reader(*path);
    if (!object.isNull()) memory_->setObject(object, key);
    return object;
}

void NCCache::readOnQueue(const std::string& key, const Reader& reader,
                          const std::function<void(const Value&)>& block) {
    auto path = filePathForKey(key);
    dispatch_sync(queue_, [&] {
        Value object;
        if (path) {
            object = memory_->objectForKey(key);
            if (object.isNull()) {
                object = reader(*path);
                if (!object.isNull()) memory_->setObject(object, key);
            }
        }
        block(object);
    });
}

void NCCache::write(const Value& object, const std::string& key, Writer writer) {
    if (object.isNull()) return;
    auto path = filePathForKey(key);
    if (!path) return;
    // Memory changes in call order on the caller's thread, so a clear that
    // follows this call can never be undone by it.
    const bool unchanged = memory_->objectForKey(key) == object;
    memory_->setObject(object, key);
    dispatch_async(queue_, [object, path = *path, unchanged, writer = std::move(writer)] {
        if (unchanged && NSFileManager().fileExistsAtPath(path)) return;
        writer(object, path);
    });
}

Value NCCache::objectForKey(const std::string& key) {
    return read(key, readArchive);
}

void NCCache::objectForKey(const std::string& key, const std::function<void(const Value&)>& block) {
    readOnQueue(key, readArchive, block);
}

bool NCCache::objectExistsForKey(const std::string& key) {
    auto path = filePathForKey(key);
    if (!path) return false;
    if (!memory_->objectForKey(key).isNull()) return true;
    return fileExistsOnQueue(*path);
}

void NCCache::setObject(const Value& object, const std::string& key) {
    write(object, key, writeArchive);
}

void NCCache::removeObjectForKey(const std::string& key) {
    auto path = filePathForKey(key);
    if (!path) return;
    memory_->removeObjectForKey(key);
    dispatch_async(queue_, [path = *path] { NSFileManager().removeItemAtPath(path); });
}

void NCCache::removeAllObjects() {
    memory_->removeAllObjects();
    dispatch_async(queue_, [directory = cacheDirectory_] {
        NSFileManager files;
        if (auto names = files.contentsOfDirectoryAtPath(directory))
            for (const auto& name : *names) files.removeItemAtPath(directory + "/" + name);
    });
}

std::optional<std::string> NCCache::pathForKey(const std::string& key) {
    return objectExistsForKey(key) ? filePathForKey(key) : std::nullopt;
}

std::shared_ptr<UIImage> NCCache::imageForKey(const std::string& key) {
    return read(imageKey(key), readImage).objectAs<UIImage>();
}

void NCCache::imageForKey(const std::string& key,
                          const std::function<void(const std::shared_ptr<UIImage>&)>& block) {
    readOnQueue(imageKey(key), readImage, [&](const Value& image) { block(image.objectAs<UIImage>()); });
}

void NCCache::setImage(const std::shared_ptr<UIImage>& image, const std::string& key) {
    if (image) write(Value(image), imageKey(key), writeImage);
}
