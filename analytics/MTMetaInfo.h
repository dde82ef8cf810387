#pragma once
// What the hit format says about one long key: the URL parameter it becomes,
// whether it lives for one hit only, the value the collection endpoint
// assumes when it is missing, and optional getter and setter hooks. Read-only
// keys carry an MTReadOnlySetter, which refuses ordinary sets.
//
// Immutable once made; shared by every model of the process.

#include <memory>
#include <optional>
#include <string>

class MTModel;

// A value as the analytics model keeps it: text, or nothing.
using MTValue = std::optional<std::string>;

class MTGetter {
public:
    virtual ~MTGetter() = default;
    virtual MTValue getForKey(const std::string& key, const MTModel& model, const MTValue& value) = 0;
};

class MTSetter {
public:
    virtual ~MTSetter() = default;
    virtual bool setValue(const MTValue& value, const std::string& key, MTModel& model, bool isTemporary) = 0;
};

// Changes nothing, logs "Trying to set key %@, but this field is read-only." and answers false.
class MTReadOnlySetter final : public MTSetter {
public:
    bool setValue(const MTValue& value, const std::string& key, MTModel& model, bool isTemporary) override;
};

class MTMetaInfo final {
public:
    // nullptr, with the "Missing or empty URL parameter!" line, for an empty parameter.
    static std::shared_ptr<MTMetaInfo> create(std::string urlParameter, bool isTemporary, MTValue assumedValue,
                                              std::shared_ptr<MTGetter> getter, std::shared_ptr<MTSetter> setter);
    // A read-only key: its setter is a new MTReadOnlySetter.
    static std::shared_ptr<MTMetaInfo> createReadOnly(std::string urlParameter, bool isTemporary, MTValue assumedValue,
                                                      std::shared_ptr<MTGetter> getter);

    const std::string& urlParameter() const { return urlParameter_; }
    bool isTemporary() const { return isTemporary_; }
    const MTValue& assumedValue() const { return assumedValue_; }
    const std::shared_ptr<MTGetter>& getter() const { return getter_; }
    const std::shared_ptr<MTSetter>& setter() const { return setter_; }

private:
    MTMetaInfo() = default;
    std::string urlParameter_;
    bool isTemporary_ = false;
    MTValue assumedValue_;
    std::shared_ptr<MTGetter> getter_;
    std::shared_ptr<MTSetter> setter_;
};

using MTMetaInfoPtr = std::shared_ptr<MTMetaInfo>;
