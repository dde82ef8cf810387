#pragma once
// Helpers of the widgets' tests: the bundle folder with the images drawn at
// build time, a window to show widgets in, and reading screenshot pixels.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/graphics/CGGeometry.h"

class UIImage;
class UIWindow;

// Points the main bundle at the build's resources folder (the widgets' images).
void useWidgetArtBundle();

// RGBA of a pixel of an image, as 0xRRGGBBAA (not premultiplied for opaque pixels).
uint32_t pixelRGBA(const UIImage& image, int x, int y);

// True when the pixel is within `tolerance` per channel of the colour.
bool pixelNear(const UIImage& image, int x, int y, uint32_t rgba, int tolerance = 8);

// Where the screenshots of a test run go (a temporary folder kept for inspection).
std::string screenshotFolder();

// Readable geometry in test failures.
void PrintTo(const CGPoint& point, std::ostream* out);
void PrintTo(const CGSize& size, std::ostream* out);
void PrintTo(const CGRect& rect, std::ostream* out);
