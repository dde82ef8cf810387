/*
 * Checks MTHitBuilder against a fresh MTTrackerState: which keys each hit type requires, what a
 * built event hit carries, and that building clears the pending one-hit values even when the hit
 * is refused. LogCapture lets the tests read the ERROR lines.
 */
#include "analytics/MTHitBuilder.h"

#include <gtest/gtest.h>

#include <array>

#include "analytics/MTTrackerState.h"
#include "tests/analytics/LogCapture.h"

namespace {

class MTHitBuilderTest : public ::testing::Test {
protected:
    LogCapture log;
    // The tracking id, client id, app name and version given here come back in hits as tid, cid,
    // an and av.
    std::shared_ptr<MTTrackerState> state =
        MTTrackerState::trackerStateWithTrackingId("UA-1", "client-1", "Quindara", std::string("1.0"));
};

}  // namespace

TEST_F(MTHitBuilderTest, RequiredParametersByType) {
    struct Row {
        const char* type;
        std::vector<std::string> extra;
    };
    const std::array<Row, 8> rows{{
        {"appview", {"description"}},
        {"event", {}},
        {"social", {"socialNetwork", "socialAction"}},
        {"tran", {"transactionId"}},
        {"item", {"transactionId", "itemName"}},
        {"exception", {}},
        {"timing", {}},
        {"unknown", {}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        auto expected = row.extra;
        // Keys specific to the type come first, followed by the five common keys in this fixed
        // order. An unknown type gets only the common ones.
        for (const char* key : {"apiVersion", "trackingId", "clientId", "appName", "hitType"}) expected.push_back(key);
        EXPECT_EQ(MTHitBuilder::requiredParametersForHitType(row.type), expected);
    }
}

TEST_F(MTHitBuilderTest, EventHitCarriesTheCommonAndEventParameters) {
    // The arguments fill category, action, label and value. The nullopt label is why the hit has
    // no el parameter.
    state->setEventParameters(std::string("events"), std::string("Login"), std::nullopt, Value(3));
    auto hit = MTHitBuilder::hitWithType("event", state->model());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->at("t"), "event");
    EXPECT_EQ(hit->at("tid"), "UA-1");
    EXPECT_EQ(hit->at("cid"), "client-1");
    EXPECT_EQ(hit->at("an"), "Quindara");
    EXPECT_EQ(hit->at("av"), "1.0");
    EXPECT_EQ(hit->at("v"), "1");
    EXPECT_EQ(hit->at("_v"), "mi1b4");
    EXPECT_EQ(hit->at("sd"), "24-bit");
    EXPECT_EQ(hit->at("aip"), "0");
    EXPECT_EQ(hit->at("ec"), "events");
    EXPECT_EQ(hit->at("ea"), "Login");
    EXPECT_EQ(hit->at("ev"), "3");
    // sr and ul are filled without being set here, so only their presence is checked. sf was never
    // set, so it is absent.
    EXPECT_TRUE(hit->count("sr"));
    EXPECT_TRUE(hit->count("ul"));
    EXPECT_FALSE(hit->count("el"));
    EXPECT_FALSE(hit->count("sf"));
    // The event fields went with the hit.
    auto next = MTHitBuilder::hitWithType("event", state->model());
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->count("ec"));
}

TEST_F(MTHitBuilderTest, ViewWithoutScreenNameIsRefusedAndStillClearsPendingValues) {
    state->setEventParameters(std::string("c"), std::string("a"), std::nullopt, Value());
    // An appview without a description is refused and logged. The event fields set just before are
    // still cleared, so a later hit cannot inherit them.
    EXPECT_FALSE(MTHitBuilder::hitWithType("appview", state->model()));
    EXPECT_TRUE(log.contains("ERROR: Missing parameter(s): description"));
    EXPECT_TRUE(state->model().temporaryValues().empty());
    state->setAppScreen(std::string("Home"));
    auto hit = MTHitBuilder::hitWithType("appview", state->model());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->at("cd"), "Home");
}
