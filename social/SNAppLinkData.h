#pragma once
// SNAppLinkData: what a link into this application carries: the target URL,
// the Open Graph action IDs and types, the referrer's ref, user agent and
// data, the link's own query, and the arguments of a bridge-style link.
// Valid when it names a target, action types, action IDs or a ref.
// A plain value of the main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURL;

class SNAppLinkData final : public NSObject {
public:
    SNAppLinkData() = default;

    // Reads "target_url", "fb_action_ids" and "fb_action_types" of the URL's query and fragment.
    static std::shared_ptr<SNAppLinkData> initWithURL(const std::shared_ptr<NSURL>& url);
    static std::shared_ptr<SNAppLinkData> initWithURL(const std::shared_ptr<NSURL>& url,
                                                      const std::shared_ptr<NSURL>& targetURL,
                                                      const Value& originalParams, const Value& arguments);
    static std::shared_ptr<SNAppLinkData> initWithURL(const std::shared_ptr<NSURL>& url,
                                                      const std::shared_ptr<NSURL>& targetURL,
                                                      std::optional<std::string> ref,
                                                      std::optional<std::string> userAgent, const Value& refererData,
                                                      const Value& originalParams);
    // The data of initWithURL when it is valid, else nullptr.
    static std::shared_ptr<SNAppLinkData> createFromURL(const std::shared_ptr<NSURL>& url);

    const std::shared_ptr<NSURL>& targetURL() const { return targetURL_; }
    const std::optional<std::vector<std::string>>& actionTypes() const { return actionTypes_; }
    const std::optional<std::vector<std::string>>& actionIDs() const { return actionIDs_; }
    const std::optional<std::string>& ref() const { return ref_; }
    const std::optional<std::string>& userAgent() const { return userAgent_; }
    const Value& refererData() const { return refererData_; }
    const Value& originalQueryParameters() const { return originalQueryParameters_; }
    const std::shared_ptr<NSURL>& originalURL() const { return originalURL_; }
    const Value& arguments() const { return arguments_; }

    bool isValid() const;
    std::string description() const override;

private:
    std::shared_ptr<NSURL> targetURL_;
    std::optional<std::vector<std::string>> actionTypes_;
    std::optional<std::vector<std::string>> actionIDs_;
    std::optional<std::string> ref_;
    std::optional<std::string> userAgent_;
    Value refererData_;
    Value originalQueryParameters_;
    std::shared_ptr<NSURL> originalURL_;
    Value arguments_;
};
