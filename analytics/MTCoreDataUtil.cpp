/*
 * Makes one attribute description, marks it optional exactly when it is not required, and sets its
 * indexed flag.
 */
#include "analytics/MTCoreDataUtil.h"

std::shared_ptr<NSAttributeDescription> MTCoreDataUtil::attributeNamed(const std::string& name, NSAttributeType type,
                                                                       bool indexed, bool required) {
    // The third argument is optionality, so it is passed as the inverse of required.
    auto attribute = NSAttributeDescription::attributeWithName(name, type, !required);
    attribute->setIndexed(indexed);
    return attribute;
}
