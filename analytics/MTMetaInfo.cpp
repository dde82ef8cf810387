/*
 * Builds immutable meta infos only through factories, since the constructor is private.
 * createReadOnly is create with a new refusing setter, which logs the key and answers false
 * without touching the model.
 */
#include "analytics/MTMetaInfo.h"

#include "analytics/MTLog.h"

bool MTReadOnlySetter::setValue(const MTValue&, const std::string& key, MTModel&, bool) {
    MT_LOG_ERROR("Trying to set key {}, but this field is read-only.", key);
    return false;
}

std::shared_ptr<MTMetaInfo> MTMetaInfo::create(std::string urlParameter, bool isTemporary, MTValue assumedValue,
                                               std::shared_ptr<MTGetter> getter, std::shared_ptr<MTSetter> setter) {
    // Callers must handle nullptr; MTMetaModel::addField refuses a null info.
    if (urlParameter.empty()) {
        MT_LOG_ERROR("Missing or empty URL parameter!");
        return nullptr;
    }
    // Uses new rather than make_shared because the constructor is private.
    std::shared_ptr<MTMetaInfo> info(new MTMetaInfo());
    info->urlParameter_ = std::move(urlParameter);
    info->isTemporary_ = isTemporary;
    info->assumedValue_ = std::move(assumedValue);
    info->getter_ = std::move(getter);
    info->setter_ = std::move(setter);
    return info;
}

std::shared_ptr<MTMetaInfo> MTMetaInfo::createReadOnly(std::string urlParameter, bool isTemporary,
                                                       MTValue assumedValue, std::shared_ptr<MTGetter> getter) {
    return create(std::move(urlParameter), isTemporary, std::move(assumedValue), std::move(getter),
                  std::make_shared<MTReadOnlySetter>());
}
