/*
 * Pins down the hit format table. For each model key it checks the URL parameter, whether the key
 * is read-only (it carries an MTReadOnlySetter), whether it is temporary (it lasts one hit), and
 * any assumed default value. MTHitMetaModel must list the same keys as MTHitFormat. The file also
 * checks that MTMetaInfo needs a non-empty parameter and that MTMetaModel keeps the first field
 * added under a key.
 */
#include "analytics/MTHitFormat.h"

#include <gtest/gtest.h>

#include <array>

#include "analytics/MTMetaModel.h"
#include "tests/analytics/LogCapture.h"

TEST(MTHitFormat, TableGivesEveryKeyItsParameterAndFlags) {
    struct Row {
        const char* key;
        const char* parameter;
        bool readOnly;
        bool temporary;
        const char* assumed;
    };
    // The size check below makes the table list exactly these 58 keys, so adding a key to the
    // format means adding a row here.
    const std::array<Row, 58> rows{{
        {"apiVersion", "v", true, false, nullptr},          {"trackingId", "tid", true, false, nullptr},
        {"clientId", "cid", true, false, nullptr},          {"clientVersion", "_v", true, false, nullptr},
        {"reserved", "u", true, false, nullptr},            {"x10data", "_x", true, true, nullptr},
        {"queueTime", "qt", true, true, nullptr},           {"cacheBuster", "z", true, true, nullptr},
        {"hitTime", "ht", true, true, nullptr},             {"anonymizeIp", "aip", false, false, nullptr},
        {"sessionControl", "sc", false, true, nullptr},     {"sampleRate", "sf", false, false, "100"},
        {"encoding", "de", false, false, nullptr},          {"language", "ul", false, false, nullptr},
        {"screenResolution", "sr", false, false, nullptr},  {"screenColors", "sd", false, false, nullptr},
        {"hitType", "t", false, true, nullptr},             {"description", "cd", false, false, nullptr},
        {"referrer", "dr", false, true, nullptr},           {"adSenseAdsHitId", "a", false, true, nullptr},
        {"nonInteraction", "ni", false, true, nullptr},     {"appName", "an", false, false, nullptr},
        {"appVersion", "av", false, false, nullptr},        {"appId", "aid", false, false, nullptr},
        {"appInstallerId", "aiid", false, false, nullptr},  {"eventCategory", "ec", false, true, nullptr},
        {"eventAction", "ea", false, true, nullptr},        {"eventLabel", "el", false, true, nullptr},
        {"eventValue", "ev", false, true, nullptr},         {"socialAction", "sa", false, true, nullptr},
        {"socialNetwork", "sn", false, true, nullptr},      {"socialTarget", "st", false, true, nullptr},
        {"campaignSource", "cs", false, true, nullptr},     {"campaignMedium", "cm", false, true, nullptr},
        {"campaignName", "cn", false, true, nullptr},       {"campaignKeyword", "ck", false, true, nullptr},
        {"campaignContent", "cc", false, true, nullptr},    {"campaignId", "ci", false, true, nullptr},
        {"gclid", "gclid", false, true, nullptr},           {"dclid", "dclid", false, true, nullptr},
        {"gmob_t", "gmob_t", false, true, nullptr},         {"transactionId", "ti", false, true, nullptr},
        {"transactionAffiliation", "ta", false, true, nullptr}, {"transactionRevenue", "tr", false, true, nullptr},
        {"transactionShipping", "ts", false, true, nullptr}, {"transactionTax", "tt", false, true, nullptr},
        {"transactionCurrencyCode", "cu", false, true, nullptr}, {"itemName", "in", false, true, nullptr},
        {"itemCode", "ic", false, true, nullptr},           {"itemPrice", "ip", false, true, nullptr},
        {"itemQuantity", "iq", false, true, nullptr},       {"itemCategory", "iv", false, true, nullptr},
        {"exDescription", "exd", false, true, nullptr},     {"exFatal", "exf", false, true, "1"},
        {"timingVar", "utv", false, true, nullptr},         {"timingCategory", "utc", false, true, nullptr},
        {"timingLabel", "utl", false, true, nullptr},       {"timingValue", "utt", false, true, nullptr},
    }};
    EXPECT_EQ(MTHitFormat::allKeys().size(), rows.size());
    // The shared meta model is built from this same key list, and MTModel uses it.
    EXPECT_EQ(MTHitMetaModel::sharedInstance()->allKeys(), MTHitFormat::allKeys());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto info = MTHitFormat::metaInfoForKey(row.key);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->urlParameter(), row.parameter);
        EXPECT_EQ(info->isTemporary(), row.temporary);
        // The setter is non-null for read-only keys only, and there it is an MTReadOnlySetter. No
        // key has a getter.
        EXPECT_EQ(dynamic_cast<MTReadOnlySetter*>(info->setter().get()) != nullptr, row.readOnly);
        EXPECT_EQ(info->setter() != nullptr, row.readOnly);
        EXPECT_EQ(info->getter(), nullptr);
        // Only sampleRate ("100") and exFatal ("1") have assumed values. MTModel leaves a value
        // out of hits when it equals one of these.
        EXPECT_EQ(info->assumedValue(), row.assumed ? MTValue(row.assumed) : std::nullopt);
    }
}

TEST(MTHitFormat, MetaInfoNeedsAParameterAndMetaModelKeepsTheFirstField) {
    LogCapture log;
    // An empty URL parameter yields null and an ERROR line rather than a field that cannot be
    // sent.
    EXPECT_EQ(MTMetaInfo::create("", false, std::nullopt, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Missing or empty URL parameter!"));
    MTMetaModel model;
    auto first = MTMetaInfo::create("a", false, std::nullopt, nullptr, nullptr);
    EXPECT_TRUE(model.addField(first, "key"));
    // A second field under the same key is refused, and lookups keep returning the first.
    EXPECT_FALSE(model.addField(MTMetaInfo::create("b", false, std::nullopt, nullptr, nullptr), "key"));
    EXPECT_EQ(model.metaInfoForKey("key"), first);
}
