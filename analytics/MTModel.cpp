/*
 * Keeps one tracker's values in two maps, lasting values_ and next-hit temporaryValues_, and turns
 * them into one hit's URL parameters. Every write goes through set, which converts the value to
 * text, resolves the key, then either hands it to the key's setter from the meta model or writes
 * the maps itself. Every read goes through get, which prefers a pending temporary entry and lets
 * the key's getter reshape the result. paramsWithValues reads each key back through get, so
 * getters and pending nulls decide what a hit carries.
 */
#include "analytics/MTModel.h"

#include "analytics/MTLog.h"

MTModel::MTModel(std::shared_ptr<MTMetaModel> metaModel) : metaModel_(std::move(metaModel)) {}

bool MTModel::setValue(const Value& value, const std::string& key) { return set(value, key, false, false); }

bool MTModel::setValue(const Value& value, const std::string& key, bool isTemporary) {
    return set(value, key, isTemporary, false);
}

// The isTemporary argument is unused: temporary is passed as false, so only the meta info's own
// flag can make the value temporary, while raw skips the setter.
bool MTModel::rawSetValue(const Value& value, const std::string& key, bool) { return set(value, key, false, true); }

bool MTModel::setFromDictionary(const ValueDictionary& entries, bool isTemporary) {
    // A refused entry does not stop the loop; the remaining entries are still set.
    bool all = true;
    for (const auto& [key, value] : entries)
        if (!setValue(value, key, isTemporary)) all = false;
    return all;
}

// For "&cd" the meta infos are scanned for the long key whose URL parameter is "cd"; when none
// matches, "&cd" itself is the key and there is no meta info. Other keys are used as given, with
// whatever info the meta model has (possibly none).
std::pair<std::string, MTMetaInfoPtr> MTModel::resolve(const std::string& key) const {
    if (!key.empty() && key[0] == '&') {
        const std::string parameter = key.substr(1);
        for (const auto& [longKey, info] : metaModel_->metaInfos())
            if (info->urlParameter() == parameter) return {longKey, info};
        return {key, nullptr};
    }
    return {key, metaModel_->metaInfoForKey(key)};
}

bool MTModel::set(const Value& value, const std::string& key, bool temporary, bool raw) {
    MTValue converted;
    // Numbers become their decimal text and text is copied; null leaves converted empty, which
    // later means removal. Anything else is refused.
    if (value.isNumber()) {
        converted = value.stringValue();
    } else if (value.isText()) {
        converted = *value.ifText();
    } else if (!value.isNull()) {
        MT_LOG_ERROR("Cannot set non-string value {}", value.description());
        return false;
    }
    auto [resolved, info] = resolve(key);
    bool effective = temporary || (info && info->isTemporary());
    // A setter takes over completely: its answer is the result and the maps are not touched here.
    if (!raw && info && info->setter()) return info->setter()->setValue(converted, resolved, *this, effective);
    if (!effective) {
        // Dropping the pending entry keeps get from returning an older temporary value over this
        // lasting one.
        temporaryValues_.erase(resolved);
        if (converted) values_[resolved] = *converted;
        else values_.erase(resolved);
        return true;
    }
    // Example: values_["a"] is "1" and a temporary null is set for "a": the nullopt marker makes
    // get("a") empty until clearTemporaryValues. With no lasting value there is nothing to hide,
    // so the pending entry is simply erased.
    if (!converted && values_.count(resolved)) {
        temporaryValues_[resolved] = std::nullopt;  // hides the lasting value for the next hit
    } else if (converted) {
        temporaryValues_[resolved] = converted;
    } else {
        temporaryValues_.erase(resolved);
    }
    return true;
}

MTValue MTModel::get(const std::string& key) const {
    auto [resolved, info] = resolve(key);
    MTValue value;
    auto pending = temporaryValues_.find(resolved);
    if (pending != temporaryValues_.end()) {
        value = pending->second;
    } else {
        auto lasting = values_.find(resolved);
        if (lasting != values_.end()) value = lasting->second;
    }
    // The getter receives the stored value, possibly empty, and its answer replaces it.
    if (info && info->getter()) return info->getter()->getForKey(resolved, *this, value);
    return value;
}

MTHitParameters MTModel::paramsWithValues() const {
    // An ordered map gathers each key once, even when it appears in both maps.
    std::map<std::string, bool> keys;
    for (const auto& [key, value] : values_) keys[key] = true;
    for (const auto& [key, value] : temporaryValues_) keys[key] = true;
    MTHitParameters params;
    for (const auto& [key, unused] : keys) {
        MTValue value = get(key);
        if (!value) continue;
        std::string parameter;
        // A stored key still starting with '&' was unknown to the format when set, so the text
        // after '&' is the parameter and no assumed-value check applies.
        if (!key.empty() && key[0] == '&') {
            parameter = key.substr(1);
        } else {
            auto info = metaModel_->metaInfoForKey(key);
            if (!info) continue;
            // A value equal to the endpoint's assumed value is left out of the hit.
            if (info->assumedValue() && *info->assumedValue() == *value) continue;
            parameter = info->urlParameter();
        }
        // A bare "&" key or a long key with an empty URL parameter is skipped.
        if (parameter.empty()) continue;
        params[parameter] = *value;
    }
    return params;
}
