#pragma once
// The web dialog's close button: a white cross in a white circle, 29 × 29 points (58 × 59 pixels at scale 2).
// Loaded through SNImageResourceLoader as "SocialSDKImages/SNDialogClose.png", so a
// resource bundle can override it.

#include <memory>

class UIImage;

class SNDialogClosePNG {
public:
    SNDialogClosePNG() = delete;
    static std::shared_ptr<UIImage> image();
};
