#pragma once
// SLComposeViewController: the system's sheet for posting to a social
// network account kept by the system. This platform keeps no such accounts:
// no service type is available and composeViewControllerForServiceType
// answers nullptr, so callers take their own road (their own sharers, or the
// web). The instance side stands so that such code reads as on the platform.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"

class NSURL;
class UIImage;

inline constexpr const char* SLServiceTypeFacebook = "SLServiceTypeFacebook";
inline constexpr const char* SLServiceTypeTwitter = "SLServiceTypeTwitter";

enum SLComposeViewControllerResult : long {
    SLComposeViewControllerResultCancelled = 0,
    SLComposeViewControllerResultDone = 1,
};

class SLComposeViewController : public UIViewController {
public:
    static bool isAvailableForServiceType(const std::string& serviceType);
    // nullptr: no service can be composed for here.
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(const std::string& serviceType);

    const std::string& serviceType() const { return serviceType_; }
    // Each answers whether the sheet took the item.
    bool setInitialText(std::string text);
    bool addImage(std::shared_ptr<UIImage> image);
    bool removeAllImages();
    bool addURL(std::shared_ptr<NSURL> url);
    bool removeAllURLs();

    std::function<void(SLComposeViewControllerResult result)> completionHandler;

protected:
    explicit SLComposeViewController(std::string serviceType) : serviceType_(std::move(serviceType)) {}

private:
    std::string serviceType_;
    std::string initialText_;
    std::vector<std::shared_ptr<UIImage>> images_;
    std::vector<std::shared_ptr<NSURL>> urls_;
};
