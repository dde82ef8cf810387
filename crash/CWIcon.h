#pragma once
// CWIcon: the application icon the crash reporter sends when it registers
// the application with its service: PNG bytes, their SHA-1 hash (the
// settings request carries it), the pixel size and whether the icon is
// prerendered. Immutable once made; safe from any thread.

#include <memory>
#include <optional>
#include <string>

#include "crash/CWSettings.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"

class UIImage;

class CWIcon final : public NSObject {
    struct Passkey {};

public:
    // The largest surface accepted: 152 x 152 pixels.
    static constexpr float kMaxSurfaceArea = 23104;

    static std::shared_ptr<CWIcon> initWithData(NSData data, std::string dataHash, CWIconSize size, bool prerendered);
    // The hash is the SHA-1 of the data.
    static std::shared_ptr<CWIcon> initWithData(NSData data, CWIconSize size, bool prerendered = true);
    // Reads, hashes (the file's bytes), decodes and re-encodes the file as
    // PNG; nullptr when any step fails.
    static std::shared_ptr<CWIcon> initWithPNGImageAtPath(const std::string& path, CWIconSize size, bool prerendered);
    CWIcon(Passkey, NSData data, std::string dataHash, CWIconSize size, bool prerendered);

    const NSData& data() const { return data_; }
    const std::string& dataHash() const { return dataHash_; }
    CWIconSize size() const { return size_; }
    bool prerendered() const { return prerendered_; }

    float surfaceArea() const { return size_.width * size_.height; }
    bool isWithinMaxSurfaceArea() const { return surfaceArea() <= kMaxSurfaceArea; }
    // True for no image.
    static bool isWithinMaxSurfaceAreaWithImage(const std::shared_ptr<UIImage>& image);
    bool largerThanSize(CWIconSize size) const { return surfaceArea() > size.width * size.height; }

private:
    NSData data_;
    std::string dataHash_;
    CWIconSize size_;
    bool prerendered_ = false;
};
