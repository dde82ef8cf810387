/*
 * Checks the tracker state, which holds per-tracker settings and the one-shot fields of the next
 * hit, by building hits from its model with MTHitBuilder. The fixture makes one state with a fixed
 * client id, and each build() call turns the current model into a hit. Fields set for one hit,
 * such as campaign values, are gone from the hit after it. Logged ERROR lines are captured so each
 * refusal can be checked by its message.
 */
#include "analytics/MTTrackerState.h"

#include <gtest/gtest.h>

#include "analytics/MTCollectionEndpoint.h"
#include "analytics/MTHitBuilder.h"
#include "tests/analytics/LogCapture.h"

namespace {

class MTTrackerStateTest : public ::testing::Test {
protected:
    LogCapture log;
    std::shared_ptr<MTTrackerState> state =
        MTTrackerState::trackerStateWithTrackingId("UA-1", "client-1", "Quindara", std::nullopt);

    // value() assumes the builder produces a hit for the given type.
    MTHitParameters build(const char* type = "event") { return MTHitBuilder::hitWithType(type, state->model()).value(); }
};

}  // namespace

TEST_F(MTTrackerStateTest, CreationNeedsIdNameAndClient) {
    // Tracking id, app name and client id are each required; an empty one gives no state and its
    // own log line.
    EXPECT_FALSE(MTTrackerState::trackerStateWithTrackingId("", "c", "a", std::nullopt));
    EXPECT_TRUE(log.contains("ERROR: Tracking ID must not be nil or empty."));
    EXPECT_FALSE(MTTrackerState::trackerStateWithTrackingId("t", "c", "", std::nullopt));
    EXPECT_TRUE(log.contains("ERROR: Application name must not be nil or empty."));
    EXPECT_FALSE(MTTrackerState::trackerStateWithTrackingId("t", "", "a", std::nullopt));
    EXPECT_TRUE(log.contains("ERROR: Client ID must not be nil or empty."));
    ASSERT_TRUE(state);
    // With no app version given, hits carry no av.
    EXPECT_FALSE(build().count("av"));
}

TEST_F(MTTrackerStateTest, SampleRateIsClampedAndDecidesSampling) {
    // Rates outside 0 to 100 are clamped; at 100 the state is sampled in and hits carry no sf, and
    // at 0 it is never sampled in.
    state->setSampleRate(150);
    EXPECT_TRUE(log.contains("ERROR: Invalid sample rate 150.00 supplied - truncated to 100.00."));
    EXPECT_EQ(state->sampleRate(), 100.0);
    EXPECT_TRUE(state->sampled());
    EXPECT_FALSE(build().count("sf"));
    state->setSampleRate(-5);
    EXPECT_EQ(state->sampleRate(), 0.0);
    EXPECT_FALSE(state->sampled());
    state->setSampleRate(50.5);
    EXPECT_EQ(build().at("sf"), "50.5");
    // Setting the same rate again keeps the same sampling decision for this client.
    bool decision = state->sampled();
    for (int i = 0; i < 3; ++i) {
        state->setSampleRate(50.5);
        EXPECT_EQ(state->sampled(), decision);
    }
    // Over many clients, about the rate's share is sampled in.
    int in = 0;
    // 2000 clients at a rate of 25 should give about 500 sampled in; the bounds 350 and 650 leave
    // room for spread.
    for (int i = 0; i < 2000; ++i) {
        auto other = MTTrackerState::trackerStateWithTrackingId("UA-1", "client-" + std::to_string(i), "a", std::nullopt);
        other->setSampleRate(25);
        in += other->sampled();
    }
    EXPECT_GT(in, 350);
    EXPECT_LT(in, 650);
}

TEST_F(MTTrackerStateTest, CampaignUrlSetsTheCampaignFieldsOfTheNextHit) {
    // The second campaign URL replaces the first entirely, so cn and gclid are not sent;
    // utm_source and utm_medium become cs and cm, on the next hit only.
    state->setCampaignUrl(std::string("http://x/y?utm_campaign=old&gclid=g"));
    state->setCampaignUrl(std::string("http://x/y?utm_source=news&utm_medium=mail"));
    auto hit = build();
    EXPECT_EQ(hit.at("cs"), "news");
    EXPECT_EQ(hit.at("cm"), "mail");
    EXPECT_FALSE(hit.count("cn"));
    EXPECT_FALSE(hit.count("gclid"));
    EXPECT_FALSE(build().count("cs"));
    // The referrer is sent as dr.
    state->setReferrerUrl(std::string("http://ref/"));
    EXPECT_EQ(build().at("dr"), "http://ref/");
}

TEST_F(MTTrackerStateTest, DispatchUrlsKeepTheirSchemes) {
    // The default HTTPS URL ends in /collect; a non-HTTPS value for the HTTPS setting or an
    // unparseable HTTP value is logged and ignored, and the HTTP URL is used only once useHttps is
    // off.
    const std::string https = state->httpsDispatchUrl();
    EXPECT_EQ(https.rfind("https://", 0), 0u);
    EXPECT_EQ(https.substr(https.size() - 8), "/collect");
    EXPECT_EQ(state->dispatchUrl(), https);
    state->setHttpsDispatchUrl("http://127.0.0.1:1/collect");
    EXPECT_TRUE(log.contains("ERROR: Non-HTTPS URL http://127.0.0.1:1/collect rejected."));
    EXPECT_EQ(state->httpsDispatchUrl(), https);
    state->setHttpDispatchUrl("no url at all");
    EXPECT_TRUE(log.contains("ERROR: Malformed HTTP URL no url at all rejected."));
    state->setHttpDispatchUrl("http://127.0.0.1:1/collect");
    state->setUseHttps(false);
    EXPECT_EQ(state->dispatchUrl(), "http://127.0.0.1:1/collect");
}

TEST_F(MTTrackerStateTest, CollectionBaseUrlSettingChoosesTheDefaultUrl) {
    // The base URL is read when the state is made, so clearing it afterwards does not change
    // local; an http base turns useHttps off.
    MTSetCollectionBaseUrl("http://127.0.0.1:8080/");
    auto local = MTTrackerState::trackerStateWithTrackingId("UA-1", "c", "a", std::nullopt);
    MTSetCollectionBaseUrl("");
    EXPECT_EQ(local->dispatchUrl(), "http://127.0.0.1:8080/collect");
    EXPECT_FALSE(local->useHttps());
    EXPECT_TRUE(state->useHttps());
}

TEST_F(MTTrackerStateTest, HitFieldWritersFillTheirParameters) {
    // Seconds become rounded milliseconds: 1.5 gives 1500, and 0.0016 gives 1.6, which rounds to
    // 2.
    state->setTimingParameters(std::string("load"), 1.5, std::string("net"), std::nullopt);
    auto timing = build("timing");
    EXPECT_EQ(timing.at("utt"), "1500");
    EXPECT_EQ(timing.at("utv"), "load");
    state->setTimingParameters(std::string("load"), 0.0016, std::string("net"), std::nullopt);
    EXPECT_EQ(build("timing").at("utt"), "2");
    // Fatal exceptions leave exf out; non-fatal ones send exf=0.
    state->setExceptionParameters(std::string("boom"), true);
    auto fatal = build("exception");
    EXPECT_FALSE(fatal.count("exf"));
    state->setExceptionParameters(std::string("boom"), false);
    EXPECT_EQ(build("exception").at("exf"), "0");
    state->setSocialParameters(std::string("net"), std::string("like"), std::nullopt);
    EXPECT_EQ(build("social").at("sa"), "like");
    // A transaction with no revenue, shipping or tax sends 0 for each, and no cu without a
    // currency.
    MTTransaction transaction("T1", "shop");
    state->setTransactionParameters(transaction);
    auto tran = build("tran");
    EXPECT_EQ(tran.at("tr"), "0");
    EXPECT_EQ(tran.at("ts"), "0");
    EXPECT_EQ(tran.at("tt"), "0");
    EXPECT_FALSE(tran.count("cu"));
    // The item price is micros printed as a decimal, so 1500000 gives 1.5, and the item hit takes
    // ti from its transaction.
    auto item = MTTransactionItem::itemWithCode("A", "Apple", std::nullopt, 1500000, 2);
    state->setItemParameters(*item, transaction);
    auto itemHit = build("item");
    EXPECT_EQ(itemHit.at("ti"), "T1");
    EXPECT_EQ(itemHit.at("ip"), "1.5");
    EXPECT_EQ(itemHit.at("iq"), "2");
    EXPECT_EQ(itemHit.at("ic"), "A");
    // With anonymizing on, hits carry aip=1.
    state->setAnonymize(true);
    EXPECT_EQ(build().at("aip"), "1");
}
