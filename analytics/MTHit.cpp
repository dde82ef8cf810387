/*
 * Maps the hit entity's four attributes onto typed getters and setters over the managed object's
 * key-value store, and keeps the parameter map as a binary property list in parametersData.
 * setParameters archives a map of text values as a dictionary node of string nodes, and
 * parameters() reads that same shape back, so the two stay symmetric. Failures on either side are
 * logged: reading answers nullopt, and a failed write leaves the stored data as it was.
 */
#include "analytics/MTHit.h"

#include <plist/plist.h>

#include <cstdlib>

#include "analytics/MTCoreDataUtil.h"
#include "analytics/MTLog.h"

namespace {

// Builds one string node per parameter and serializes the tree in binary form. The tree is freed
// before the bytes are copied, so only the byte buffer outlives the call. Answers nullopt when
// serialization gives no buffer.
std::optional<NSData> archive(const MTHitParameters& parameters) {
    plist_t dictionary = plist_new_dict();
    for (const auto& [name, value] : parameters) plist_dict_set_item(dictionary, name.c_str(), plist_new_string(value.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dictionary, &bytes, &length);
    plist_free(dictionary);
    if (!bytes) return std::nullopt;
    NSData data(bytes, length);
    plist_to_bin_free(bytes);
    return data;
}

// Answers a map only when the root is a dictionary whose every value is a string node; an empty
// dictionary gives an empty map. A root of any other type, or any non-string value such as a
// number, gives nullopt rather than a partial map.
std::optional<MTHitParameters> unarchive(const NSData& data) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(data.bytes()), static_cast<uint32_t>(data.length()), &root);
    if (!root) return std::nullopt;
    std::optional<MTHitParameters> parameters;
    if (plist_get_node_type(root) == PLIST_DICT) {
        parameters.emplace();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(root, &iterator);
        while (iterator) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(root, iterator, &key, &item);
            // A null key marks the end of the dictionary.
            if (!key) break;
            if (item && plist_get_node_type(item) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(item, &text);
                (*parameters)[key] = text ? text : "";
                std::free(text);
            } else {
                // One value of the wrong type invalidates the whole archive; the loop stops once
                // this key is freed.
                parameters.reset();
            }
            std::free(key);
            if (!parameters) break;
        }
        std::free(iterator);
    }
    plist_free(root);
    return parameters;
}

}  // namespace

std::shared_ptr<NSEntityDescription> MTHit::entityDescription() {
    auto entity = NSEntityDescription::entityWithName("MTHit");
    entity->setManagedObjectClassName("MTHit");
    entity->setInstanceFactory([] { return std::make_shared<MTHit>(); });
    entity->setProperties({MTCoreDataUtil::attributeNamed("timestamp", NSDateAttributeType, true, true),
                           MTCoreDataUtil::attributeNamed("parametersData", NSBinaryDataAttributeType, false, true),
                           MTCoreDataUtil::attributeNamed("dispatchUrl", NSStringAttributeType, true, true),
                           MTCoreDataUtil::attributeNamed("mtVersion", NSStringAttributeType, true, true)});
    return entity;
}

std::optional<NSDate> MTHit::timestamp() const {
    Value value = valueForKey("timestamp");
    if (const NSDate* date = value.ifDate()) return *date;
    return std::nullopt;
}

void MTHit::setTimestamp(const std::optional<NSDate>& timestamp) {
    // An absent timestamp is stored as an empty Value, which clears the attribute instead of
    // keeping the old date.
    setValue(timestamp ? Value(*timestamp) : Value(), "timestamp");
}

std::optional<std::string> MTHit::dispatchUrl() const {
    Value value = valueForKey("dispatchUrl");
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

void MTHit::setDispatchUrl(const std::optional<std::string>& url) { setValue(url ? Value(*url) : Value(), "dispatchUrl"); }

std::optional<std::string> MTHit::mtVersion() const {
    Value value = valueForKey("mtVersion");
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

void MTHit::setMtVersion(const std::optional<std::string>& version) {
    setValue(version ? Value(*version) : Value(), "mtVersion");
}

std::optional<NSData> MTHit::parametersData() const {
    Value value = valueForKey("parametersData");
    if (const NSData* data = value.ifData()) return *data;
    return std::nullopt;
}

void MTHit::setParametersData(const std::optional<NSData>& data) {
    setValue(data ? Value(*data) : Value(), "parametersData");
}

std::optional<MTHitParameters> MTHit::parameters() const {
    auto data = parametersData();
    if (!data) return std::nullopt;
    auto parameters = unarchive(*data);
    // Data that is present but unreadable is logged, then reported as nullopt, the same result as
    // having no data.
    if (!parameters) MT_LOG_ERROR("Parameters deserialization exception: {}", "not an archive of text parameters");
    return parameters;
}

void MTHit::setParameters(const std::optional<MTHitParameters>& parameters) {
    if (!parameters) {
        setParametersData(std::nullopt);
        return;
    }
    auto data = archive(*parameters);
    // When archiving fails, the previous parametersData is kept, not cleared.
    if (!data) {
        MT_LOG_ERROR("Parameters serialization exception: {}", "the parameters could not be archived");
        return;
    }
    setParametersData(data);
}
