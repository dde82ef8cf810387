#pragma once
// SNCacheEntityInfo: what the disk cache's index knows of one stored item:
// its key, the name of its file, its size and when it was last used. An
// access marks the entry dirty until the index has written it to its table.
// Every property is read and written atomically; entries are shared between
// the caller's thread and the index's queue.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/foundation/NSObject.h"

class SNCacheEntityInfo final : public NSObject {
public:
    SNCacheEntityInfo(std::string key, std::string uuid, double accessTime, uint32_t fileSize)
        : uuid_(std::move(uuid)), key_(std::move(key)), accessTime_(accessTime), fileSize_(fileSize) {}

    const std::string& uuid() const { return uuid_; }
    const std::string& key() const { return key_; }
    // Seconds since the reference date.
    double accessTime() const { return accessTime_; }
    uint32_t fileSize() const { return fileSize_; }
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    // Now becomes the access time; the entry is dirty until written.
    void registerAccess();

private:
    const std::string uuid_;
    const std::string key_;
    std::atomic<double> accessTime_;
    const uint32_t fileSize_;
    std::atomic<bool> dirty_{false};
};
