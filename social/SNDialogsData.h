#pragma once
// SNDialogsData: the dialog an app call carries to the network's application
// and back: the dialog method ("share", "ogshare", "auth3"), its arguments,
// the caller's client state and, once answered, the results. Valid when a
// method is set. A plain value of the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class SNDialogsData final : public NSObject {
public:
    // Null arguments become an empty dictionary.
    SNDialogsData(std::optional<std::string> method, Value arguments);
    static std::shared_ptr<SNDialogsData> create(std::optional<std::string> method, Value arguments) {
        return std::make_shared<SNDialogsData>(std::move(method), std::move(arguments));
    }

    const std::optional<std::string>& method() const { return method_; }
    const Value& arguments() const { return arguments_; }
    const Value& clientState() const { return clientState_; }
    void setClientState(Value clientState) { clientState_ = std::move(clientState); }
    const Value& results() const { return results_; }
    void setResults(Value results) { results_ = std::move(results); }

    bool isValid() const { return method_.has_value(); }
    std::string description() const override;

private:
    std::optional<std::string> method_;
    Value arguments_;
    Value clientState_;
    Value results_;
};
