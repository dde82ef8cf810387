#pragma once
// CWClientDelegate: where the service client takes every application and
// device fact it sends (the facade answers). Every method has an empty
// default answer. Called from the client's callers' threads and from the
// global queue where replies arrive.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class CWClient;
class CWIcon;

class CWClientDelegate {
public:
    virtual ~CWClientDelegate() = default;
    virtual std::string APIKeyForClient(CWClient&) { return ""; }
    virtual std::optional<std::string> bundleIdForClient(CWClient&) { return std::nullopt; }
    virtual std::optional<std::string> applicationNameForClient(CWClient&) { return std::nullopt; }
    virtual std::optional<std::string> bundleVersionForClient(CWClient&) { return std::nullopt; }
    virtual std::optional<std::string> shortBundleVersionForClient(CWClient&) { return std::nullopt; }
    // Architecture name to image identifier; nullopt when unknown.
    virtual std::optional<std::map<std::string, std::string>> executableSlicesForClient(CWClient&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> minimumSDKVersionForClient(CWClient&) { return std::nullopt; }
    virtual std::optional<std::string> builtSDKVersionForClient(CWClient&) { return std::nullopt; }
    // Text pairs; empty until there is something to tell.
    virtual std::map<std::string, std::string> identificationDictionaryForClient(CWClient&) { return {}; }
    virtual uint32_t deviceStateForClient(CWClient&) { return 0; }
    virtual std::shared_ptr<CWIcon> iconForClient(CWClient&) { return nullptr; }
    // An array of text dictionaries; empty when there are no events.
    virtual Value eventArrayForClient(CWClient&) { return Value::array(); }
    virtual void removeInstallEventKeyForClient(CWClient&) {}
};
