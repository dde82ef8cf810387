/*
 * Checks the NSCache block helpers: objectForKey with a getter that fills misses, and a will-evict
 * block that is delivered through the cache's dynamic delegate proxy next to any real delegate.
 * The eviction tests call BDRegisterDynamicDelegates before they make their cache.
 * RecordingCacheDelegate and the blocks write to one shared log, so the order of delegate and
 * block calls can be compared.
 */
#include "networking/blocks/NSCache+BlockExtras.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "networking/blocks/BDDynamicNSCacheDelegate.h"

namespace {

// Real delegate that appends "delegate <object>" to a log owned by the caller; the log must
// outlive it.
class RecordingCacheDelegate final : public NSCacheDelegate {
public:
    explicit RecordingCacheDelegate(std::vector<std::string>* log) : log_(log) {}
    void willEvictObject(NSCache&, const Value& object) override { log_->push_back("delegate " + object.stringValue()); }

private:
    std::vector<std::string>* log_;
};

}  // namespace

TEST(NSCacheBlockExtras, GetterRunsOnlyOnAMissAndItsResultIsCached) {
    auto cache = std::make_shared<NSCache>();
    int calls = 0;
    auto getter = [&] {
        ++calls;
        return Value("made");
    };
    // The first call misses, runs the getter and stores "made"; the second hits, so calls stays at
    // 1.
    EXPECT_EQ(NSCacheBlockExtras::objectForKey(*cache, "k", getter), Value("made"));
    EXPECT_EQ(NSCacheBlockExtras::objectForKey(*cache, "k", getter), Value("made"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache->objectForKey("k"), Value("made"));

    // A null result is returned and not stored; no getter is a plain lookup.
    EXPECT_TRUE(NSCacheBlockExtras::objectForKey(*cache, "none", [] { return Value(); }).isNull());
    EXPECT_TRUE(cache->objectForKey("none").isNull());
    EXPECT_TRUE(NSCacheBlockExtras::objectForKey(*cache, "missing", nullptr).isNull());
}

TEST(NSCacheBlockExtras, EvictionsReachTheDelegateThenTheBlockThroughTheProxy) {
    BDRegisterDynamicDelegates();
    std::vector<std::string> log;
    auto cache = std::make_shared<NSCache>();  // made with its proxy
    auto delegate = std::make_shared<RecordingCacheDelegate>(&log);
    cache->setDelegate(delegate);
    EXPECT_EQ(cache->delegate(), delegate);  // the property shows the real delegate, not the proxy
    // Behind the reported delegate, the slot still holds a proxy of type BDDynamicNSCacheDelegate.
    EXPECT_NE(std::dynamic_pointer_cast<BDDynamicNSCacheDelegate>(cache->delegateSlot().proxy()), nullptr);

    NSCacheBlockExtras::setWillEvictBlock(*cache, [&](NSCache* sender, const Value* object) {
        EXPECT_EQ(sender, cache.get());
        log.push_back("block " + object->stringValue());
    });
    EXPECT_TRUE(NSCacheBlockExtras::willEvictBlock(*cache));
    cache->setObject(Value("a"), "a");
    cache->removeObjectForKey("a");
    // On one eviction the real delegate is called first and the block second.
    EXPECT_EQ(log, (std::vector<std::string>{"delegate a", "block a"}));

    // With the block cleared, only the delegate is left; removeAllObjects also counts as an
    // eviction of "b".
    NSCacheBlockExtras::setWillEvictBlock(*cache, nullptr);
    EXPECT_FALSE(NSCacheBlockExtras::willEvictBlock(*cache));
    log.clear();
    cache->setObject(Value("b"), "b");
    cache->removeAllObjects();
    EXPECT_EQ(log, std::vector<std::string>{"delegate b"});
}

TEST(NSCacheBlockExtras, TheBlockAloneRoutesACacheThroughTheProxyAndAMissingBlockIsHarmless) {
    BDRegisterDynamicDelegates();
    std::vector<std::string> log;
    auto cache = std::make_shared<NSCache>();
    cache->setObject(Value("x"), "x");
    cache->removeObjectForKey("x");  // a proxy with no delegate and no block: nothing happens
    NSCacheBlockExtras::setWillEvictBlock(*cache,
                                          [&](NSCache*, const Value* object) { log.push_back(object->stringValue()); });
    // A count limit of 1 makes adding "2" evict "1". With no real delegate set, the block alone
    // receives it.
    cache->setCountLimit(1);
    cache->setObject(Value("1"), "1");
    cache->setObject(Value("2"), "2");
    EXPECT_EQ(log, std::vector<std::string>{"1"});
    EXPECT_EQ(cache->delegate(), nullptr);
}
