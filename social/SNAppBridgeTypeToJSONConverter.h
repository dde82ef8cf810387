#pragma once
// SNAppBridgeTypeToJSONConverter: turns the values of an app call's arguments
// that JSON cannot carry (data and pictures) into JSON-ready dictionaries
// {"isBase64": true, "tag": ..., "fbAppBridgeType_jsonReadyValue": Base64},
// and such dictionaries (or ones naming a pasteboard) back into data and
// pictures. Pictures travel as JPEG bytes under the tag "png".
//
// Main thread (the bridge's); holds no state but the names of pasteboards it
// made, which stays empty since writing uses none.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

inline constexpr const char* SNAppBridgeTypeIdentifier = "com.facebook.Facebook.SNAppBridgeType";
inline constexpr const char* SNAppBridgeTypeJSONReadyValueKey = "fbAppBridgeType_jsonReadyValue";

class SNAppBridgeTypeToJSONConverter final : public NSObject {
public:
    Value jsonDictionaryFromDictionaryWithAppBridgeTypes(const Value& dictionary);
    Value dictionaryWithAppBridgeTypesFromJSONDictionary(const Value& dictionary);

    Value convertedObjectFromObject(const Value& object, bool convertingToJSON);
    Value convertedDictionaryFromDictionary(const Value& dictionary, bool convertingToJSON);
    Value convertedArrayFromArray(const Value& array, bool convertingToJSON);
    Value jsonFromData(const NSData& data, const std::optional<std::string>& tag);
    // Data, a picture (tag "png"), or null when the value cannot be read.
    static Value appBridgeTypeFromJSON(const Value& json);

    const std::vector<std::string>& createdPasteboardNames() const { return createdPasteboardNames_; }

private:
    std::vector<std::string> createdPasteboardNames_;
};
