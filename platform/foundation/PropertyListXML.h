#pragma once
// Internal to the foundation: the XML property-list form, written through
// libplist (so stored files keep its exact layout) and read by our own reader
// (PropertyListXMLReader.h) in time linear in the text. Not for other libraries.
//
// The text is checked before it is read: NUL characters, nesting deeper than
// kPropertyListMaximumDepth and text cut off before "</plist>" are refused.
// Dates keep whole seconds, as the XML form does. Pure functions, safe from
// any thread.

#include <optional>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

// True when the bytes start like the XML form ("<?xml", "<!DOCTYPE", "<plist").
bool PropertyListIsXMLData(const NSData& data);
std::optional<Value> PropertyListFromXMLData(const NSData& data, std::string* problem);
std::optional<NSData> PropertyListToXMLData(const Value& value, std::string* problem);
