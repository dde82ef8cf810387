/*
 * Defines the "MTProperty" entity and reads and writes its attributes through the managed object's
 * key-value storage. A null attribute reads as nullopt, and nullopt is written back as a null
 * value.
 */
#include "analytics/MTProperty.h"

#include "analytics/MTCoreDataUtil.h"

std::shared_ptr<NSEntityDescription> MTProperty::entityDescription() {
    auto entity = NSEntityDescription::entityWithName("MTProperty");
    entity->setManagedObjectClassName("MTProperty");
    entity->setInstanceFactory([] { return std::make_shared<MTProperty>(); });
    entity->setProperties({MTCoreDataUtil::attributeNamed("name", NSStringAttributeType, true, true),
                           MTCoreDataUtil::attributeNamed("string", NSStringAttributeType, false, false),
                           MTCoreDataUtil::attributeNamed("number", NSInteger64AttributeType, false, false),
                           MTCoreDataUtil::attributeNamed("mtVersion", NSStringAttributeType, true, true)});
    return entity;
}

std::optional<int64_t> MTProperty::number() const {
    Value value = valueForKey("number");
    // A null number means the property holds no flag; any other value is read as an integer.
    if (value.isNull()) return std::nullopt;
    return value.integerValue();
}

void MTProperty::setNumber(std::optional<int64_t> value) { setValue(value ? Value(*value) : Value(), "number"); }

std::optional<std::string> MTProperty::text(const std::string& key) const {
    Value value = valueForKey(key);
    // A value that is not text reads as nullopt, the same as a missing one.
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

void MTProperty::setText(const std::optional<std::string>& value, const std::string& key) {
    setValue(value ? Value(*value) : Value(), key);
}
