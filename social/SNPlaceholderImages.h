#pragma once
// The client's built-in pictures, shown where nothing better is known yet:
// a friend's silhouette and a place's map pin (picker rows without their own
// picture) and the blank profile silhouettes (a profile picture view without
// an ID). Each is drawn once, at its stated pixel size and scale 1, on first
// use, so the client needs no resource files for them.
//
// Main thread only (they are drawn with the current drawing context).

#include <memory>

class UIImage;

// 50 × 50: grey-blue head and shoulders on a pale blue-grey square.
class SNFriendPickerViewDefaultPNG {
public:
    static std::shared_ptr<UIImage> image();
};

// 50 × 50: a white map pin on a pale blue square.
class SNPlacePickerViewGenericPlacePNG {
public:
    static std::shared_ptr<UIImage> image();
};

// 200 × 240: a blank profile silhouette for the original-aspect picture.
class SNProfilePictureViewBlankProfilePortraitPNG {
public:
    static std::shared_ptr<UIImage> image();
};

// 200 × 200: a blank profile silhouette for the square picture.
class SNProfilePictureViewBlankProfileSquarePNG {
public:
    static std::shared_ptr<UIImage> image();
};
