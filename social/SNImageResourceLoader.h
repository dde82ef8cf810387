#pragma once
// SNImageResourceLoader: turns the client's embedded PNG bytes into images.
// An application may override any picture by shipping the client's resource
// bundle (SNSettings::resourceBundleName) with an image of the same resource
// name; otherwise the embedded bytes are decoded, the double-resolution
// variant at scale 2 on a retina display when there is one, else the
// standard variant at scale 1.
//
// Class operations only; safe on any thread that may decode images (the
// named-image lookup of the override is the platform's, main thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class UIImage;

class SNImageResourceLoader {
public:
    SNImageResourceLoader() = delete;

    // The bundle's "<bundle name>.bundle/<name>" when a bundle name is set
    // and it holds that image, else imageFromBytes. retinaBytes may be null.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name, const uint8_t* bytes, std::size_t length,
                                               const uint8_t* retinaBytes, std::size_t retinaLength);
    static std::shared_ptr<UIImage> imageFromBytes(const uint8_t* bytes, std::size_t length,
                                                   const uint8_t* retinaBytes, std::size_t retinaLength);
    // nullptr for bytes that do not decode.
    static std::shared_ptr<UIImage> loadImageFromBytes(const uint8_t* bytes, std::size_t length, double scale);
};
