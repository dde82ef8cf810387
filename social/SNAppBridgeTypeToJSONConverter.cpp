/*
 * Converts app-call argument trees between in-memory values and a JSON-safe form in one recursive
 * walk. The two public entry points pick a direction and call convertedDictionaryFromDictionary,
 * which works with convertedArrayFromArray and convertedObjectFromObject to descend through
 * dictionaries and arrays. Going to JSON, data and pictures become Base64 dictionaries through
 * jsonFromData. Coming back, any dictionary that holds the JSON-ready key is handed whole to
 * appBridgeTypeFromJSON instead of being walked.
 */
#include "social/SNAppBridgeTypeToJSONConverter.h"

#include "platform/graphics/UIImage.h"
#include "platform/ui/UIPasteboard.h"
#include "social/SNCrypto.h"
#include "social/SNGraphObject.h"
#include "social/SNSettings.h"

Value SNAppBridgeTypeToJSONConverter::jsonDictionaryFromDictionaryWithAppBridgeTypes(const Value& dictionary) {
    // Reset at the start of each outbound conversion, so the list covers only this dictionary.
    createdPasteboardNames_.clear();
    return convertedDictionaryFromDictionary(dictionary, true);
}

Value SNAppBridgeTypeToJSONConverter::dictionaryWithAppBridgeTypesFromJSONDictionary(const Value& dictionary) {
    return convertedDictionaryFromDictionary(dictionary, false);
}

Value SNAppBridgeTypeToJSONConverter::convertedObjectFromObject(const Value& object, bool convertingToJSON) {
    if (object.isDictionary()) return convertedDictionaryFromDictionary(object, convertingToJSON);
    if (object.isArray()) return convertedArrayFromArray(object, convertingToJSON);
    // Decoding only rebuilds containers; any other leaf is returned as it is.
    if (!convertingToJSON) return object;
    // Graph objects are JSON dictionaries and arrays behind a wrapper: send what they wrap.
    if (auto graphObject = object.objectAs<SNGraphObject>())
        return convertedDictionaryFromDictionary(graphObject->jsonValue(), true);
    if (auto graphArray = object.objectAs<SNGraphObjectArray>())
        return convertedArrayFromArray(graphArray->jsonValue(), true);
    if (const auto* data = object.ifData()) return jsonFromData(*data, "data");
    if (auto image = object.objectAs<UIImage>()) {
        // Pictures are sent as JPEG bytes at the settings' quality under the tag "png", which
        // appBridgeTypeFromJSON checks to rebuild an image. A picture that yields no JPEG becomes
        // null, and its dictionary key is then dropped.
        auto jpeg = UIImageJPEGRepresentation(image, SNSettings::defaultJPEGCompressionQuality());
        if (!jpeg) return Value();
        return jsonFromData(*jpeg, "png");
    }
    // Any other leaf passes through unchanged, so values JSON can already carry need no wrapping.
    return object;
}

Value SNAppBridgeTypeToJSONConverter::convertedDictionaryFromDictionary(const Value& dictionary,
                                                                        bool convertingToJSON) {
    const auto* entries = dictionary.ifDictionary();
    // A non-dictionary yields null. An empty dictionary is returned as it is, so it is never
    // checked for the ready key.
    if (!entries) return Value();
    if (entries->empty()) return dictionary;
    // When decoding, a dictionary that carries the JSON-ready key is one encoded value, not a
    // container. It is decoded whole, and its other keys are not walked.
    if (!convertingToJSON && entries->contains(SNAppBridgeTypeJSONReadyValueKey)) return appBridgeTypeFromJSON(dictionary);
    Value converted = Value::dictionary();
    for (const auto& [key, value] : *entries) {
        Value item = convertedObjectFromObject(value, convertingToJSON);
        // Keys whose values convert to null are left out, so an unconvertible picture or
        // unreadable data disappears from the dictionary without notice.
        if (!item.isNull()) converted.set(key, std::move(item));
    }
    return converted;
}

Value SNAppBridgeTypeToJSONConverter::convertedArrayFromArray(const Value& array, bool convertingToJSON) {
    const auto* items = array.ifArray();
    if (!items) return Value();
    if (items->empty()) return array;
    Value converted = Value::array();
    // A value that cannot be converted keeps its place as null: positions matter in arrays.
    for (const auto& item : *items) converted.append(convertedObjectFromObject(item, convertingToJSON));
    return converted;
}

Value SNAppBridgeTypeToJSONConverter::jsonFromData(const NSData& data, const std::optional<std::string>& tag) {
    return Value::dictionary({{"isBase64", true},
                              {"tag", tag.value_or("")},
                              {SNAppBridgeTypeJSONReadyValueKey, data.base64EncodedStringWithOptions()}});
}

Value SNAppBridgeTypeToJSONConverter::appBridgeTypeFromJSON(const Value& json) {
    std::optional<NSData> bytes;
    const Value& ready = json[SNAppBridgeTypeJSONReadyValueKey];
    // isBase64 is checked before isPasteboard. Either flag counts as soon as it is non-null, so a
    // false value still selects it.
    if (!json["isBase64"].isNull()) {
        if (const auto* text = ready.ifText()) bytes = SNCrypto::decodeBase64(*text);
    } else if (!json["isPasteboard"].isNull()) {
        if (const auto* name = ready.ifText()) {
            if (auto pasteboard = UIPasteboard::pasteboardWithName(*name, false)) {
                bytes = pasteboard->dataForPasteboardType(SNAppBridgeTypeIdentifier);
                // The pasteboard is removed once it has been read, even when it held no data, so
                // decoding the same dictionary a second time yields null.
                UIPasteboard::removePasteboardWithName(*name);
            }
        }
    }
    if (!bytes) return Value();
    // Only the tag "png" gives an image. Any other tag, or none, returns the raw bytes. Bytes
    // under "png" that do not form a picture give null rather than data.
    if (json["tag"].stringValue() == "png") {
        auto image = UIImage::imageWithData(*bytes);
        return image ? Value(image) : Value();
    }
    return Value(std::move(*bytes));
}
