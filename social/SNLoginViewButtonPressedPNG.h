#pragma once
// The login button's pressed background: the same tile in a darker blue,
// 46 × 46 points (92 × 92 pixels at scale 2). Loaded through SNImageResourceLoader as
// "SocialSDKImages/SNLoginViewButtonPressed.png", so a resource bundle can override it.

#include <memory>

class UIImage;

class SNLoginViewButtonPressedPNG {
public:
    SNLoginViewButtonPressedPNG() = delete;
    static std::shared_ptr<UIImage> image();
};
