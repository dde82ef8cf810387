#pragma once
// Internal to the graphics library: the decoders and encoders behind UIImage.
//
// Every decoder checks the declared width × height (64-bit) against the pixel
// budget before it allocates, and reports failures as an NSError in
// UIImageErrorDomain instead of crashing on hostile or truncated data. The
// functions are reentrant; each call owns its decoder state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/graphics/CGImage.h"

class NSError;

struct DecodedImage {
    std::vector<CGImageRef> frames;
    std::vector<double> frameDurations;  // seconds, one per frame (animations only)
    int exifOrientation = 1;             // 1 to 8 as the file stored it
};

std::shared_ptr<NSError> ImageError(long code, const std::string& message);
// The error for a width × height over the budget (or over what Cairo can hold).
std::shared_ptr<NSError> ImageTooLargeError(uint64_t width, uint64_t height);
// True when a w × h bitmap (and Cairo's own size limit) fits the budget.
bool ImageFitsBudget(uint64_t width, uint64_t height, uint64_t budget);

std::optional<DecodedImage> DecodePNG(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                      std::shared_ptr<NSError>* error);
std::optional<DecodedImage> DecodeJPEG(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                       std::shared_ptr<NSError>* error);
std::optional<DecodedImage> DecodeGIF(const uint8_t* bytes, std::size_t length, uint64_t budget,
                                      std::shared_ptr<NSError>* error);
// BMP ("bmp"), ICO/CUR ("ico") and TIFF ("tiff") through gdk-pixbuf's loader of that name.
std::optional<DecodedImage> DecodeWithPixbuf(const char* type, const uint8_t* bytes, std::size_t length,
                                             uint64_t budget, std::shared_ptr<NSError>* error);

std::optional<NSData> EncodePNG(const CGImage& image);
std::optional<NSData> EncodeJPEG(const CGImage& image, double quality);
