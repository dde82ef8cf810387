#pragma once
// A profile picture view without an ID, square: a blank silhouette, 200 × 200.
// Loaded through SNImageResourceLoader as "SocialSDKImages/SNProfilePictureViewBlankProfileSquare.png", so a
// resource bundle can override it.

#include <memory>

class UIImage;

class SNProfilePictureViewBlankProfileSquarePNG {
public:
    SNProfilePictureViewBlankProfileSquarePNG() = delete;
    static std::shared_ptr<UIImage> image();
};
