/*
 * Holds the hit format as a fixed table of rows and turns it, once, into a map from long key to
 * meta info. Read-only rows become infos whose setter refuses sets; all other rows get neither
 * getter nor setter. The map is sorted by long key, so allKeys lists keys alphabetically, not in
 * table order. Lookups answer nullptr for unknown keys.
 */
#include "analytics/MTHitFormat.h"

#include <array>

namespace {

// One table entry. key is the long name and parameter is the URL parameter it is sent as.
// temporary marks values that last for one hit, and assumed is the value taken when the parameter
// is absent, or nullptr for none.
struct Row {
    const char* key;
    const char* parameter;
    bool readOnly;
    bool temporary;
    const char* assumed;
};

// The table in its order; a read-only key is refused by ordinary sets.
constexpr std::array<Row, 58> kRows{{
    {"apiVersion", "v", true, false, nullptr},
    {"trackingId", "tid", true, false, nullptr},
    {"clientId", "cid", true, false, nullptr},
    {"clientVersion", "_v", true, false, nullptr},
    {"reserved", "u", true, false, nullptr},
    {"x10data", "_x", true, true, nullptr},
    {"queueTime", "qt", true, true, nullptr},
    {"cacheBuster", "z", true, true, nullptr},
    {"hitTime", "ht", true, true, nullptr},
    {"anonymizeIp", "aip", false, false, nullptr},
    {"sessionControl", "sc", false, true, nullptr},
    {"sampleRate", "sf", false, false, "100"},
    {"encoding", "de", false, false, nullptr},
    {"language", "ul", false, false, nullptr},
    {"screenResolution", "sr", false, false, nullptr},
    {"screenColors", "sd", false, false, nullptr},
    {"hitType", "t", false, true, nullptr},
    {"description", "cd", false, false, nullptr},
    {"referrer", "dr", false, true, nullptr},
    {"adSenseAdsHitId", "a", false, true, nullptr},
    {"nonInteraction", "ni", false, true, nullptr},
    {"appName", "an", false, false, nullptr},
    {"appVersion", "av", false, false, nullptr},
    {"appId", "aid", false, false, nullptr},
    {"appInstallerId", "aiid", false, false, nullptr},
    {"eventCategory", "ec", false, true, nullptr},
    {"eventAction", "ea", false, true, nullptr},
    {"eventLabel", "el", false, true, nullptr},
    {"eventValue", "ev", false, true, nullptr},
    {"socialAction", "sa", false, true, nullptr},
    {"socialNetwork", "sn", false, true, nullptr},
    {"socialTarget", "st", false, true, nullptr},
    {"campaignSource", "cs", false, true, nullptr},
    {"campaignMedium", "cm", false, true, nullptr},
    {"campaignName", "cn", false, true, nullptr},
    {"campaignKeyword", "ck", false, true, nullptr},
    {"campaignContent", "cc", false, true, nullptr},
    {"campaignId", "ci", false, true, nullptr},
    {"gclid", "gclid", false, true, nullptr},
    {"dclid", "dclid", false, true, nullptr},
    {"gmob_t", "gmob_t", false, true, nullptr},
    {"transactionId", "ti", false, true, nullptr},
    {"transactionAffiliation", "ta", false, true, nullptr},
    {"transactionRevenue", "tr", false, true, nullptr},
    {"transactionShipping", "ts", false, true, nullptr},
    {"transactionTax", "tt", false, true, nullptr},
    {"transactionCurrencyCode", "cu", false, true, nullptr},
    {"itemName", "in", false, true, nullptr},
    {"itemCode", "ic", false, true, nullptr},
    {"itemPrice", "ip", false, true, nullptr},
    {"itemQuantity", "iq", false, true, nullptr},
    {"itemCategory", "iv", false, true, nullptr},
    {"exDescription", "exd", false, true, nullptr},
    {"exFatal", "exf", false, true, "1"},
    {"timingVar", "utv", false, true, nullptr},
    {"timingCategory", "utc", false, true, nullptr},
    {"timingLabel", "utl", false, true, nullptr},
    {"timingValue", "utt", false, true, nullptr},
}};

}  // namespace

// The lambda runs once, inside the language's guarded initialization of function-local statics, so
// concurrent first callers all see one fully built map.
const std::map<std::string, MTMetaInfoPtr>& MTHitFormat::hitMetaInfos() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* infos = new std::map<std::string, MTMetaInfoPtr>([] {
        std::map<std::string, MTMetaInfoPtr> table;
        for (const Row& row : kRows) {
            // A row without an assumed value gets an empty MTValue; for example "sampleRate" gets
            // "100" and "exFatal" gets "1".
            MTValue assumed = row.assumed ? MTValue(row.assumed) : std::nullopt;
            // Every row has a non-empty parameter, so create never answers nullptr here and every
            // key maps to a real info.
            table[row.key] = row.readOnly ? MTMetaInfo::createReadOnly(row.parameter, row.temporary, assumed, nullptr)
                                          : MTMetaInfo::create(row.parameter, row.temporary, assumed, nullptr, nullptr);
        }
        return table;
    }());
    return *infos;
}

std::vector<std::string> MTHitFormat::allKeys() {
    std::vector<std::string> keys;
    // Keys come out in map order, so "adSenseAdsHitId" is first and "apiVersion" follows
    // "anonymizeIp".
    for (const auto& [key, info] : hitMetaInfos()) keys.push_back(key);
    return keys;
}

MTMetaInfoPtr MTHitFormat::metaInfoForKey(const std::string& key) {
    auto found = hitMetaInfos().find(key);
    return found == hitMetaInfos().end() ? nullptr : found->second;
}
