#pragma once
// A place row's picture until the place's own arrives: a white map pin on a pale blue square, 50 × 50.
// Loaded through SNImageResourceLoader as "SocialSDKImages/SNPlacePickerViewGenericPlace.png", so a
// resource bundle can override it.

#include <memory>

class UIImage;

class SNPlacePickerViewGenericPlacePNG {
public:
    SNPlacePickerViewGenericPlacePNG() = delete;
    static std::shared_ptr<UIImage> image();
};
