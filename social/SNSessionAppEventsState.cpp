/*
 * Buffers a session's app events under one recursive lock. New events go into the accumulated list
 * while that list plus the in-flight list stays under the cap. After an upload, the in-flight list
 * and the skipped count are reset together. The in-flight events can be encoded as a JSON array
 * for sending.
 */
#include "social/SNSessionAppEventsState.h"

#include "social/SNUtility.h"

void SNSessionAppEventsState::addEvent(const Value& event, bool isImplicit) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The cap counts both lists, so with 600 events in flight only 400 more can wait, and every
    // event past that only raises the skipped count.
    if (accumulatedEvents_.count() + inFlightEvents_.count() < kMaxBufferedEvents)
        accumulatedEvents_.append(Value::dictionary({{"event", event}, {"isImplicit", isImplicit}}));
    else
        ++numSkipped_;
}

std::size_t SNSessionAppEventsState::getAccumulatedEventCount() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return accumulatedEvents_.count();
}

void SNSessionAppEventsState::clearInFlightAndStats() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    inFlightEvents_ = Value::array();
    numSkipped_ = 0;
}

std::optional<std::string> SNSessionAppEventsState::jsonEncodeInFlightEvents(bool includeImplicitEvents) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Value events = Value::array();
    for (const auto& entry : *inFlightEvents_.ifArray())
        if (includeImplicitEvents || !entry["isImplicit"].boolValue()) events.append(entry["event"]);
    // This also gives nullopt when every in-flight event is implicit and implicit ones are
    // excluded, rather than encoding an empty array.
    if (events.count() == 0) return std::nullopt;
    return SNUtility::simpleJSONEncode(events);
}
