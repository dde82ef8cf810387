#pragma once
// Helpers of the screens' tests: reading screenshot pixels, writing
// screenshots where a person can look at them, and readable geometry.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"

class UICollectionView;
class UIColor;
class UIImage;
class UIView;

// RGBA of a pixel of an image, as 0xRRGGBBAA (un-premultiplied).
uint32_t pixelRGBA(const UIImage& image, int x, int y);

// True when the pixel is within `tolerance` per channel of the colour.
bool pixelNear(const UIImage& image, int x, int y, uint32_t rgba, int tolerance = 8);

// True when the colour is within a rounding step of 0xRRGGBBAA (its alpha ignored).
bool colorNear(const std::shared_ptr<UIColor>& color, uint32_t rgba);

// Where the ink of a text lies in a rectangle of a picture: how many pixels
// the predicate takes (on 0xRRGGBBAA) and the first and last row holding one
// (-1 when none). The gaps above and below tell how a line sits in its band.
struct InkRows {
    int count = 0;
    int firstRow = -1, lastRow = -1;
    // Rows of the rectangle above the ink less rows below it.
    int imbalance(CGRect rect) const;
};
InkRows inkRows(const UIImage& image, CGRect rect, const std::function<bool(uint32_t)>& isInk);
// Ink predicates for white text on a dark band and dark text on a light one.
bool isWhiteInk(uint32_t rgba);
bool isDarkInk(uint32_t rgba);

// The texts of a table form's cells, one vector per row (a section), after
// layout; "(not shown)" for a cell that is not on screen.
std::vector<std::vector<std::string>> tableCellTexts(UICollectionView& table);

// The view drawn at scale 1, also written as <name>.png into screenshotFolder().
std::shared_ptr<UIImage> screenshotOf(UIView& view, const std::string& name);

// A temporary folder kept after the run, for looking at the screenshots.
std::string screenshotFolder();

// The test bundle: the images drawn at build time and a settings file with
// the colours the tests look for (see kTestColors). Every test program of
// this folder uses it from start-up on.
std::string screensTestBundleFolder();

void PrintTo(const CGPoint& point, std::ostream* out);
void PrintTo(const CGSize& size, std::ostream* out);
void PrintTo(const CGRect& rect, std::ostream* out);
