#pragma once
// Recolouring an icon: a new image of the same size in which the colour
// shows wherever the icon is opaque (its alpha decides) and nothing shows
// elsewhere. Drawn at the main screen's scale, so it stays sharp there. Any thread.

#include <memory>

class UIColor;
class UIImage;

struct UIImageMasks {
    // A new image the caller owns; nullptr when the image is nullptr or empty.
    static std::shared_ptr<UIImage> newMaskInColor(const UIImage& image, const std::shared_ptr<UIColor>& color);
};
