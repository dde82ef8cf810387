#pragma once
// The values of one tracker under long keys ("trackingId", "eventCategory"):
// lasting values that go out with every hit, and temporary values for the
// next hit only. A key "&<parameter>" names a URL parameter directly (and
// means the long key of that parameter when the format knows it).
//
// No lock of its own: the owning tracker holds its lock around every use.
// Refused sets log one ERROR line and answer false; nothing raises.

#include <map>
#include <memory>
#include <string>

#include "analytics/MTMetaModel.h"
#include "platform/foundation/Value.h"

// One hit's parameters: URL parameter name to text.
using MTHitParameters = std::map<std::string, std::string>;

class MTModel final {
public:
    explicit MTModel(std::shared_ptr<MTMetaModel> metaModel);

    // A lasting value unless the format marks the key temporary. The value
    // is text, a number (kept as its decimal text) or null (removes it).
    bool setValue(const Value& value, const std::string& key);
    bool setValue(const Value& value, const std::string& key, bool isTemporary);
    // Skips the key's setter, so read-only keys can be set; the format's
    // temporary flag decides where the value goes.
    bool rawSetValue(const Value& value, const std::string& key, bool isTemporary);
    // Sets every entry; true only when all of them were accepted.
    bool setFromDictionary(const ValueDictionary& entries, bool isTemporary);

    // The temporary value when one is pending (a pending null hides the
    // lasting value), else the lasting one.
    MTValue get(const std::string& key) const;
    void clearTemporaryValues() { temporaryValues_.clear(); }
    // Every value as its URL parameter, leaving out unknown long keys and
    // values equal to what the endpoint assumes.
    MTHitParameters paramsWithValues() const;

    const std::shared_ptr<MTMetaModel>& metaModel() const { return metaModel_; }
    const std::map<std::string, std::string>& values() const { return values_; }
    // nullopt marks a pending null.
    const std::map<std::string, MTValue>& temporaryValues() const { return temporaryValues_; }

private:
    bool set(const Value& value, const std::string& key, bool temporary, bool raw);
    std::pair<std::string, MTMetaInfoPtr> resolve(const std::string& key) const;

    std::shared_ptr<MTMetaModel> metaModel_;
    std::map<std::string, std::string> values_;
    std::map<std::string, MTValue> temporaryValues_;
};
