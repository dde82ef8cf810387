#pragma once
// One named persistent value of the analytics store ("ClientId" keeps its
// text in string, "OptOut" its flag in number). A managed object: used on
// the thread of the context it lives in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/coredata/NSManagedObject.h"

class MTProperty final : public NSManagedObject {
public:
    // A new entity description "MTProperty": name, string, number, mtVersion.
    static std::shared_ptr<NSEntityDescription> entityDescription();

    std::optional<std::string> name() const { return text("name"); }
    void setName(const std::optional<std::string>& name) { setText(name, "name"); }
    std::optional<std::string> string() const { return text("string"); }
    void setString(const std::optional<std::string>& value) { setText(value, "string"); }
    std::optional<int64_t> number() const;
    void setNumber(std::optional<int64_t> value);
    std::optional<std::string> mtVersion() const { return text("mtVersion"); }
    void setMtVersion(const std::optional<std::string>& version) { setText(version, "mtVersion"); }

private:
    std::optional<std::string> text(const std::string& key) const;
    void setText(const std::optional<std::string>& value, const std::string& key);
};
