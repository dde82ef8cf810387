#pragma once
// The known long keys of a model with their meta infos. MTHitMetaModel is
// the process-wide meta model of hits: every key of the hit-format table.
//
// A meta model is filled once and then only read; the shared hit meta model
// is made on first use, safely from any thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analytics/MTMetaInfo.h"

class MTMetaModel {
public:
    virtual ~MTMetaModel() = default;

    // Adds the field unless the key is already known (then keeps the first and answers false).
    bool addField(MTMetaInfoPtr info, const std::string& key);
    MTMetaInfoPtr metaInfoForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    std::vector<MTMetaInfoPtr> allMetaInfos() const;
    const std::map<std::string, MTMetaInfoPtr>& metaInfos() const { return metaInfos_; }

private:
    std::map<std::string, MTMetaInfoPtr> metaInfos_;
};

class MTHitMetaModel final : public MTMetaModel {
public:
    static std::shared_ptr<MTHitMetaModel> sharedInstance();

private:
    MTHitMetaModel();
};
