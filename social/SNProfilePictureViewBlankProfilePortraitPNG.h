#pragma once
// A profile picture view without an ID, original aspect: a blank silhouette, 200 × 240.
// Loaded through SNImageResourceLoader as "SocialSDKImages/SNProfilePictureViewBlankProfilePortrait.png", so a
// resource bundle can override it.

#include <memory>

class UIImage;

class SNProfilePictureViewBlankProfilePortraitPNG {
public:
    SNProfilePictureViewBlankProfilePortraitPNG() = delete;
    static std::shared_ptr<UIImage> image();
};
