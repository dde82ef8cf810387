/*
 * Checks a session's event buffer: waiting and in-flight events together are capped at a thousand,
 * an overflowing event is counted rather than stored, and only in-flight events of the asked-for
 * kind are JSON-encoded.
 */
#include "social/SNSessionAppEventsState.h"

#include <gtest/gtest.h>

TEST(SNSessionAppEventsState, HoldsAtMostAThousandEventsWaitingAndInFlight) {
    SNSessionAppEventsState state;
    // 400 in flight plus 600 waiting fills the thousand, so the next addEvent is dropped and
    // counted.
    for (int i = 0; i < 400; ++i) state.inFlightEvents().append(Value::dictionary({{"event", i}, {"isImplicit", false}}));
    for (int i = 0; i < 600; ++i) state.addEvent(Value::dictionary({{"n", i}}), false);
    EXPECT_EQ(state.getAccumulatedEventCount(), 600u);
    state.addEvent(Value::dictionary({{"n", "dropped"}}), false);
    EXPECT_EQ(state.getAccumulatedEventCount(), 600u);
    EXPECT_EQ(state.numSkippedEventsDueToFullBuffer(), 1);
    // Clearing the in-flight events frees room and resets the skip count, so the next event is
    // kept at index 600 with its implicit flag stored beside it.
    state.clearInFlightAndStats();
    EXPECT_EQ(state.numSkippedEventsDueToFullBuffer(), 0);
    state.addEvent(Value::dictionary({{"n", "kept"}}), true);
    EXPECT_EQ(state.getAccumulatedEventCount(), 601u);
    EXPECT_EQ(state.accumulatedEvents()[600]["isImplicit"], Value(true));
}

TEST(SNSessionAppEventsState, EncodesOnlyTheEventsAskedFor) {
    SNSessionAppEventsState state;
    state.inFlightEvents().append(Value::dictionary({{"event", Value::dictionary({{"n", 1}})}, {"isImplicit", true}}));
    // With false, the implicit in-flight event is left out and, with nothing left, the result is
    // nullopt rather than "[]". With true it is encoded alone, as its inner "event" dictionary
    // only.
    EXPECT_EQ(state.jsonEncodeInFlightEvents(false), std::nullopt);
    EXPECT_EQ(state.jsonEncodeInFlightEvents(true), std::optional<std::string>("[{\"n\":1}]"));
}
