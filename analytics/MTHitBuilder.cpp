/*
 * Builds hit parameters from a model. hitWithType writes the type, screen size and language into
 * the model, reads its parameter map and checks it against the keys the type requires. It then
 * clears the model's temporary values whether or not the check passes. A required key is looked up
 * by its long name and counts as present only when its URL parameter is in the map.
 */
#include "analytics/MTHitBuilder.h"

#include "analytics/MTHitFormat.h"
#include "analytics/MTHitUtil.h"
#include "analytics/MTLog.h"

std::vector<std::string> MTHitBuilder::requiredParametersForHitType(const std::string& hitType) {
    std::vector<std::string> required;
    if (hitType == kMTHitTypeAppView) {
        required = {"description"};
    } else if (hitType == kMTHitTypeSocial) {
        required = {"socialNetwork", "socialAction"};
    } else if (hitType == kMTHitTypeTransaction) {
        required = {"transactionId"};
    } else if (hitType == kMTHitTypeItem) {
        required = {"transactionId", "itemName"};
    } else if (hitType != kMTHitTypeEvent && hitType != kMTHitTypeException && hitType != kMTHitTypeTiming) {
        MT_LOG_DEBUG("Unknown hit type: {}", hitType);
    }
    for (const char* key : {"apiVersion", "trackingId", "clientId", "appName", "hitType"}) required.push_back(key);
    return required;
}

std::vector<std::string> MTHitBuilder::check(const MTHitParameters& params, const std::vector<std::string>& required,
                                             const MTModel& model) {
    std::vector<std::string> missing;
    for (const auto& key : required) {
        auto info = model.metaModel()->metaInfoForKey(key);
        // A key the meta model does not know counts as missing, since it has no URL parameter to
        // look for.
        if (!info || !params.count(info->urlParameter())) missing.push_back(key);
    }
    return missing;
}

std::optional<MTHitParameters> MTHitBuilder::hitWithType(const std::string& hitType, MTModel& model) {
    model.setValue(Value(hitType), "hitType");
    model.setValue(Value(MTHitUtil::systemScreenResolution()), "screenResolution");
    model.setValue(Value(MTHitUtil::systemLanguage()), "language");
    MTHitParameters params = model.paramsWithValues();
    std::vector<std::string> missing = check(params, requiredParametersForHitType(hitType), model);
    // This runs before the result is decided, so a failed hit does not leave its one-hit values
    // behind for the next one.
    model.clearTemporaryValues();
    if (!missing.empty()) {
        std::string list;
        // Missing {"trackingId", "clientId"} gives "trackingId, clientId".
        for (const auto& key : missing) list += (list.empty() ? "" : ", ") + key;
        MT_LOG_ERROR("Missing parameter(s): {}", list);
        return std::nullopt;
    }
    return params;
}
