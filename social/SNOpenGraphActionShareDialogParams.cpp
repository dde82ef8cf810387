/*
 * Checks an Open Graph share action, turns it into the argument dictionary for the app bridge, and
 * picks which bridge version to use. flattenGraphObjects replaces each referenced object with its
 * id or URL. Objects marked for creation stay as objects, but when the installed app lacks the
 * newer ogshare version they are rewritten into the create-of-type form. nativeCreatesObjects_
 * caches that app check for one flatten pass and is cleared when each pass starts.
 * appBridgeVersion prefers the newer version and falls back to the older one only with beta
 * feature 2 on and no picture embedded.
 */
#include "social/SNOpenGraphActionShareDialogParams.h"

#include "platform/graphics/UIImage.h"
#include "social/SNAppBridge.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNSettings.h"

namespace {

constexpr const char* kCreateObjectKey = "fbsdk:create_object";
constexpr const char* kCreateObjectOfTypeKey = "fbsdk:create_object_of_type";

// A key counts as present when its value is not null, so a key explicitly set to null counts as
// absent.
bool hasValue(SNGraphObject& object, const char* key) { return !object.objectForKey(key).isNull(); }

}  // namespace

bool SNOpenGraphActionShareDialogParams::isObjectMarkedForCreation(SNGraphObject& object) {
    return hasValue(object, kCreateObjectKey) && hasValue(object, "type");
}

std::shared_ptr<NSError> SNOpenGraphActionShareDialogParams::validate() {
    const char* reason = nullptr;
    // All three fields are required; if any one is missing the result is the invalid-parameters
    // reason, and no object is checked.
    if (!action_ || !actionType_ || !previewPropertyName_) {
        reason = SNErrorDialogInvalidOpenGraphActionParameters;
    } else {
        // Only values that are graph objects are checked. Each must be marked for creation or
        // carry an id or url, and the first one that fails ends the scan.
        for (const auto& key : action_->keyEnumerator()) {
            auto object = action_->objectForKey(key).objectAs<SNGraphObject>();
            if (!object) continue;
            if (!isObjectMarkedForCreation(*object) && !hasValue(*object, "id") && !hasValue(*object, "url")) {
                reason = SNErrorDialogInvalidOpenGraphObject;
                break;
            }
        }
    }
    // A null error means the parameters are valid.
    if (!reason) return nullptr;
    // The reason goes into the error's dictionary under SNErrorDialogReasonKey.
    return SNMakeError(SNErrorDialog, Value::dictionary({{SNErrorDialogReasonKey, reason}}));
}

Value SNOpenGraphActionShareDialogParams::dictionaryMethodArgs() {
    Value args = Value::dictionary();
    // Fields left unset are simply absent from the dictionary; they are never sent as null.
    if (action_) args.set("action", flattenGraphObjects(action_));
    if (actionType_) args.set("actionType", *actionType_);
    if (previewPropertyName_) args.set("previewPropertyName", *previewPropertyName_);
    return args;
}

Value SNOpenGraphActionShareDialogParams::flattenGraphObjects(const std::shared_ptr<SNGraphObject>& action) {
    Value flattened = Value::dictionary();
    if (!action) return flattened;
    // Reset so the installed-app check runs again, at most once, during this pass.
    nativeCreatesObjects_.reset();
    for (const auto& key : action->keyEnumerator()) {
        Value value = action->objectForKey(key);
        // The picture is sent as it is: it is data, not a reference.
        flattened.set(key, key == "image" ? value : flattenGraphObject(value));
    }
    return flattened;
}

Value SNOpenGraphActionShareDialogParams::flattenGraphObject(const Value& value) {
    if (auto object = value.objectAs<SNGraphObject>()) {
        // A referenced object is sent as its id if it has one, else as its url. For example, an
        // object with both id "42" and a url becomes "42"; one with neither is sent whole.
        if (!isObjectMarkedForCreation(*object)) {
            Value ID = object->objectForKey("id");
            if (!ID.isNull()) return ID;
            Value url = object->objectForKey("url");
            if (!url.isNull()) return url;
            return value;
        }
        // Checked only when the first object to create shows up, and the result is reused for the
        // rest of the pass.
        if (!nativeCreatesObjects_)
            nativeCreatesObjects_ = SNAppBridge::installedFBNativeAppVersionForMethod("ogshare", "20130410").has_value();
        // An app that supports the newer version takes the marked object unchanged.
        if (*nativeCreatesObjects_) return value;
        // For an older app, the type moves to fbsdk:create_object_of_type and both markers are
        // removed, editing the object that value points to before value is returned.
        object->setObject(object->objectForKey("type"), kCreateObjectOfTypeKey);
        object->removeObjectForKey(kCreateObjectKey);
        object->removeObjectForKey("type");
        return value;
    }
    // Arrays are flattened item by item, so references nested inside them are replaced too.
    if (auto array = value.objectAs<SNGraphObjectArray>()) {
        Value flattened = Value::array();
        for (const auto& item : array->objects()) flattened.append(flattenGraphObject(item));
        return flattened;
    }
    return value;
}

bool SNOpenGraphActionShareDialogParams::containsUIImages(const Value& value) {
    if (value.objectAs<UIImage>()) return true;
    // Graph objects and graph-object arrays are searched through their JSON form; plain
    // dictionaries and arrays are walked value by value.
    if (auto object = value.objectAs<SNGraphObject>()) return containsUIImages(object->jsonValue());
    if (auto array = value.objectAs<SNGraphObjectArray>()) return containsUIImages(array->jsonValue());
    if (const auto* entries = value.ifDictionary()) {
        for (const auto& [key, item] : *entries)
            if (containsUIImages(item)) return true;
    }
    if (const auto* items = value.ifArray()) {
        for (const auto& item : *items)
            if (containsUIImages(item)) return true;
    }
    return false;
}

std::optional<std::string> SNOpenGraphActionShareDialogParams::appBridgeVersion() {
    // The newer version wins outright; no picture check applies to it.
    if (auto version = SNAppBridge::installedFBNativeAppVersionForMethod("ogshare", "20130410")) return version;
    if (!SNSettings::isBetaFeatureEnabled(2)) return std::nullopt;
    auto version = SNAppBridge::installedFBNativeAppVersionForMethod("ogshare", "20130214");
    if (!version) return std::nullopt;
    // The older version cannot carry embedded pictures, so an action holding any picture logs a
    // developer error once and gets no version.
    if (action_ && containsUIImages(action_->jsonValue())) {
        SNLogger::singleShotLogEntry(
            SNLoggingBehaviorDeveloperErrors,
            "SNOpenGraphActionShareDialogParams: the current Facebook app does not support embedding UIImages.");
        return std::nullopt;
    }
    return version;
}
