#pragma once
// Told once when a catalogue refresh ends, successful or not. Called on the
// main thread.
class SYCacheUpdater;

class SYCacheUpdateDelegate {
public:
    virtual ~SYCacheUpdateDelegate() = default;
    virtual void cacheUpdaterDidFinish(SYCacheUpdater& updater, bool success) = 0;
};
