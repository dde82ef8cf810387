#pragma once
// A friend row's picture until the friend's own arrives: a grey-blue head and shoulders on a pale blue-grey square, 50 × 50.
// Loaded through SNImageResourceLoader as "SocialSDKImages/SNFriendPickerViewDefault.png", so a
// resource bundle can override it.

#include <memory>

class UIImage;

class SNFriendPickerViewDefaultPNG {
public:
    SNFriendPickerViewDefaultPNG() = delete;
    static std::shared_ptr<UIImage> image();
};
