/*
 * Gets an image either by name from the configured resource bundle or from embedded bytes. It
 * chooses the double-resolution bytes at scale 2 on a retina display, and otherwise the standard
 * bytes at scale 1.
 */
#include "social/SNImageResourceLoader.h"

#include <fmt/format.h>

#include "platform/foundation/NSData.h"
#include "platform/graphics/UIImage.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

std::shared_ptr<UIImage> SNImageResourceLoader::imageNamed(const std::string& name, const uint8_t* bytes,
                                                           std::size_t length, const uint8_t* retinaBytes,
                                                           std::size_t retinaLength) {
    // An unset or empty bundle name skips the lookup. For example, bundle "Social" and name
    // "x.png" look up "Social.bundle/x.png", and a miss falls back to the bytes.
    if (auto bundleName = SNSettings::resourceBundleName(); bundleName && !bundleName->empty()) {
        if (auto image = UIImage::imageNamed(fmt::format("{}.bundle/{}", *bundleName, name))) return image;
    }
    return imageFromBytes(bytes, length, retinaBytes, retinaLength);
}

std::shared_ptr<UIImage> SNImageResourceLoader::imageFromBytes(const uint8_t* bytes, std::size_t length,
                                                               const uint8_t* retinaBytes, std::size_t retinaLength) {
    // On a retina display with null or zero-length retina bytes, the standard bytes are decoded at
    // scale 1.
    if (SNUtility::isRetinaDisplay() && retinaBytes && retinaLength > 0)
        return loadImageFromBytes(retinaBytes, retinaLength, 2.0);
    return loadImageFromBytes(bytes, length, 1.0);
}

std::shared_ptr<UIImage> SNImageResourceLoader::loadImageFromBytes(const uint8_t* bytes, std::size_t length,
                                                                   double scale) {
    // Null or empty bytes return nullptr without reaching the decoder.
    if (!bytes || length == 0) return nullptr;
    // The decoder reads from a value; the pictures are a few kilobytes, so the copy is cheap.
    return UIImage::imageWithData(NSData(bytes, length), scale);
}
