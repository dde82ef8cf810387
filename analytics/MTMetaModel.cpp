/*
 * Keeps a map from long key to meta info that addField fills and later calls only read.
 * MTHitMetaModel fills it from the hit-format table in its constructor and is handed out as one
 * process-wide instance. Key and info lists come back in map order, which is alphabetical by key.
 */
#include "analytics/MTMetaModel.h"

#include "analytics/MTHitFormat.h"

bool MTMetaModel::addField(MTMetaInfoPtr info, const std::string& key) {
    // Null infos and duplicate keys are refused, so the first info added for a key is the one that
    // stays.
    if (!info || metaInfos_.count(key)) return false;
    metaInfos_[key] = std::move(info);
    return true;
}

MTMetaInfoPtr MTMetaModel::metaInfoForKey(const std::string& key) const {
    auto found = metaInfos_.find(key);
    return found == metaInfos_.end() ? nullptr : found->second;
}

std::vector<std::string> MTMetaModel::allKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, info] : metaInfos_) keys.push_back(key);
    return keys;
}

std::vector<MTMetaInfoPtr> MTMetaModel::allMetaInfos() const {
    std::vector<MTMetaInfoPtr> infos;
    for (const auto& [key, info] : metaInfos_) infos.push_back(info);
    return infos;
}

MTHitMetaModel::MTHitMetaModel() {
    for (const auto& [key, info] : MTHitFormat::hitMetaInfos()) addField(info, key);
}

std::shared_ptr<MTHitMetaModel> MTHitMetaModel::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* instance = new std::shared_ptr<MTHitMetaModel>(new MTHitMetaModel());
    return *instance;
}
