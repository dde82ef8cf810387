#pragma once
// One queued hit in the analytics store: when it was queued, where it goes
// and its parameters (kept as an archive of the parameter dictionary).
// A managed object: used on the thread of the context it lives in.

#include <memory>
#include <optional>
#include <string>

#include "analytics/MTModel.h"
#include "platform/coredata/NSManagedObject.h"
#include "platform/foundation/NSDate.h"

class MTHit final : public NSManagedObject {
public:
    // A new entity description "MTHit": timestamp, parametersData, dispatchUrl, mtVersion.
    static std::shared_ptr<NSEntityDescription> entityDescription();

    std::optional<NSDate> timestamp() const;
    void setTimestamp(const std::optional<NSDate>& timestamp);
    std::optional<std::string> dispatchUrl() const;
    void setDispatchUrl(const std::optional<std::string>& url);
    std::optional<std::string> mtVersion() const;
    void setMtVersion(const std::optional<std::string>& version);
    std::optional<NSData> parametersData() const;
    void setParametersData(const std::optional<NSData>& data);

    // Unarchived from parametersData: nullopt without data, or (with a log
    // line) when the data is not an archive of text parameters.
    std::optional<MTHitParameters> parameters() const;
    // Archives the parameters into parametersData; nullopt clears it.
    void setParameters(const std::optional<MTHitParameters>& parameters);
};
