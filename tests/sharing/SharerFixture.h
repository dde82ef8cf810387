#pragma once
// A sharing kit whose own sharers talk to the loopback fakes of their
// services (SharerServiceFakes.h): the kit's screen fixture, an in-memory
// keychain, the service hosts and keys pointed at the fakes, and helpers to
// reach the native sharer screen and its sharer.
#include <memory>
#include <optional>
#include <string>

#include "sharing/SYSharerViewController.h"
#include "tests/sharing/SharerServiceFakes.h"
#include "tests/sharing/SharingUIFixture.h"

class UIImage;

// A plain picture of that size.
std::shared_ptr<UIImage> testPicture(double width, double height);

class SharerFixture : public SharingUIFixture {
protected:
    SharerFixture();
    ~SharerFixture() override;

    // The native sharer screen on top of the kit's presented screen, or nullptr.
    std::shared_ptr<SYSharerViewController> sharerScreen() const;
    template <class Sharer>
    std::shared_ptr<Sharer> sharer() const {
        auto screen = sharerScreen();
        return screen ? std::dynamic_pointer_cast<Sharer>(screen->sharer()) : nullptr;
    }
    // The text of the one alert on screen ("title|message"), or nullopt.
    static std::optional<std::string> alertText();
    // A keychain value of the kit's OAuth entries for a service.
    static std::optional<std::string> stored(const std::string& key, const std::string& service = "twitter");
    // Where this run's screenshots go (kept for inspection).
    static std::string screenshotFolder();

    fake::SharerServices services_;
};
