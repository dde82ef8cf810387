#pragma once
// A one-point image of a single colour, for stretching as a plain
// background (tab buttons, alert buttons). Any thread.

#include <memory>

class UIColor;
class UIImage;

struct UIImageFromColor {
    // 1 x 1 point at scale 1; nullptr colour gives a transparent pixel.
    static std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color);
};
