#pragma once
// SNSessionAppEventsState: the app events logged for one session and not yet
// sent, the events of the upload in flight, and how many events were dropped
// because 1000 were already held. The app-event logger adds, moves and clears
// them; every operation holds the state's lock, which the logger also takes
// (lock()) while it moves events between the two lists.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class SNSessionAppEventsState final : public NSObject {
public:
    static constexpr std::size_t kMaxBufferedEvents = 1000;

    // Buffers {"event", "isImplicit"} unless 1000 events are waiting or in flight.
    void addEvent(const Value& event, bool isImplicit);
    std::size_t getAccumulatedEventCount();
    void clearInFlightAndStats();
    // JSON text of the in-flight events (implicit ones only when asked); nullopt when none.
    std::optional<std::string> jsonEncodeInFlightEvents(bool includeImplicitEvents);

    // The lists themselves; hold lock() while using them.
    Value& accumulatedEvents() { return accumulatedEvents_; }
    Value& inFlightEvents() { return inFlightEvents_; }
    std::recursive_mutex& lock() { return mutex_; }

    int32_t numSkippedEventsDueToFullBuffer() const { return numSkipped_; }
    void setNumSkippedEventsDueToFullBuffer(int32_t count) { numSkipped_ = count; }
    bool requestInFlight() const { return requestInFlight_; }
    void setRequestInFlight(bool inFlight) { requestInFlight_ = inFlight; }

private:
    std::recursive_mutex mutex_;
    Value accumulatedEvents_ = Value::array();
    Value inFlightEvents_ = Value::array();
    std::atomic<int32_t> numSkipped_{0};
    std::atomic<bool> requestInFlight_{false};
};
