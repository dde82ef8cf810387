#pragma once
// The login button's background: a blue rounded tile with the network's white letter-mark near its left edge,
// 46 × 46 points (92 × 92 pixels at scale 2). Loaded through SNImageResourceLoader as
// "SocialSDKImages/SNLoginViewButton.png", so a resource bundle can override it.

#include <memory>

class UIImage;

class SNLoginViewButtonPNG {
public:
    SNLoginViewButtonPNG() = delete;
    static std::shared_ptr<UIImage> image();
};
