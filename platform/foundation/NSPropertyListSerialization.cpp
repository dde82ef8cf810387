/*
 * Converts between Values and property-list bytes by handing each call to the XML, binary or
 * old-text converter. On reading, the form is detected from the bytes themselves, with binary
 * checked before XML and everything else tried as the old text form. Every failure becomes one
 * NSError in NSCocoaErrorDomain: its message depends on whether it was a read or a write, and the
 * converter's own explanation goes in the debug description.
 */
#include "platform/foundation/NSPropertyListSerialization.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/foundation/PropertyListOpenStep.h"
#include "platform/foundation/PropertyListXML.h"

namespace {

// The user-facing text is chosen by `code`: the read-corrupt code gets the "couldn't be read"
// sentence, and any other code gets the "couldn't be written" one.
std::shared_ptr<NSError> propertyListError(long code, const std::string& why) {
    const char* description = code == NSPropertyListReadCorruptError
                                  ? "The data couldn\u2019t be read because it isn\u2019t in the correct format."
                                  : "The data couldn\u2019t be written because it isn\u2019t in the correct format.";
    return NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, description},
                                                       {NSDebugDescriptionErrorKey, why}}));
}

}  // namespace

std::optional<NSData> NSPropertyListSerialization::dataWithPropertyList(const Value& plist,
                                                                        NSPropertyListFormat format,
                                                                        NSPropertyListWriteOptions,
                                                                        std::shared_ptr<NSError>* error) {
    // This text is what the error reports when `format` is neither XML nor binary, since then no
    // writer runs and `data` stays empty.
    std::string problem = "property-list format not writable";
    std::optional<NSData> data;
    if (format == NSPropertyListXMLFormat_v1_0) data = PropertyListToXMLData(plist, &problem);
    if (format == NSPropertyListBinaryFormat_v1_0) data = PropertyListToBinaryData(plist, false, &problem);
    // The error is filled only on failure and only when the caller passed somewhere to put it.
    if (!data && error) *error = propertyListError(NSPropertyListWriteInvalidError, problem);
    return data;
}

std::optional<Value> NSPropertyListSerialization::propertyListWithData(const NSData& data,
                                                                       NSPropertyListReadOptions,
                                                                       NSPropertyListFormat* format,
                                                                       std::shared_ptr<NSError>* error) {
    std::string problem;
    std::optional<Value> value;
    // This is the default for any bytes that are neither binary nor XML.
    NSPropertyListFormat found = NSPropertyListOpenStepFormat;
    // Binary is tested first, so bytes that pass both tests are read as binary.
    if (PropertyListIsBinaryData(data)) {
        found = NSPropertyListBinaryFormat_v1_0;
        value = PropertyListFromBinaryData(data, &problem);
    } else if (PropertyListIsXMLData(data)) {
        found = NSPropertyListXMLFormat_v1_0;
        value = PropertyListFromXMLData(data, &problem);
    } else {
        value = PropertyListFromOpenStepData(data, &problem);
    }
    if (!value) {
        if (error) *error = propertyListError(NSPropertyListReadCorruptError, problem);
        return std::nullopt;
    }
    // `format` is written only on success; after a failure it keeps whatever the caller had in it.
    if (format) *format = found;
    return value;
}

// Validity is checked by doing a full write and discarding the bytes. The OpenStep form and any
// unknown format always give false.
bool NSPropertyListSerialization::propertyListIsValidForFormat(const Value& plist, NSPropertyListFormat format) {
    std::string problem;
    if (format == NSPropertyListXMLFormat_v1_0) return PropertyListToXMLData(plist, &problem).has_value();
    if (format == NSPropertyListBinaryFormat_v1_0) return PropertyListToBinaryData(plist, false, &problem).has_value();
    return false;
}
