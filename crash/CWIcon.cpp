/*
 * The factories make shared icons; the constructor takes a private Passkey, so only this class's
 * own functions can call it through make_shared. The path factory hashes the file's original bytes
 * but stores the re-encoded PNG, so there the hash need not match the stored data.
 */
#include "crash/CWIcon.h"

#include "crash/CWCrashHelpers.h"
#include "platform/graphics/UIImage.h"

std::shared_ptr<CWIcon> CWIcon::initWithData(NSData data, std::string dataHash, CWIconSize size, bool prerendered) {
    return std::make_shared<CWIcon>(Passkey{}, std::move(data), std::move(dataHash), size, prerendered);
}

std::shared_ptr<CWIcon> CWIcon::initWithData(NSData data, CWIconSize size, bool prerendered) {
    // The bytes are copied into a string only to feed the hash.
    std::string hash = CWSHA1Text(std::string(reinterpret_cast<const char*>(data.bytes()), data.length()));
    return initWithData(std::move(data), std::move(hash), size, prerendered);
}

std::shared_ptr<CWIcon> CWIcon::initWithPNGImageAtPath(const std::string& path, CWIconSize size, bool prerendered) {
    auto file = NSData::dataWithContentsOfFile(path);
    if (!file) return nullptr;
    std::string hash = CWSHA1Text(std::string(reinterpret_cast<const char*>(file->bytes()), file->length()));
    auto image = UIImage::imageWithData(*file);
    if (!image) return nullptr;
    auto png = UIImagePNGRepresentation(image);
    if (!png) return nullptr;
    return initWithData(std::move(*png), std::move(hash), size, prerendered);
}

CWIcon::CWIcon(Passkey, NSData data, std::string dataHash, CWIconSize size, bool prerendered)
    : data_(std::move(data)), dataHash_(std::move(dataHash)), size_(size), prerendered_(prerendered) {}

bool CWIcon::isWithinMaxSurfaceAreaWithImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return true;
    const double scale = image->scale();
    // Pixels are points times scale on both sides: a 76 x 76 point image at scale 2 gives 152 *
    // 152 = 23104, exactly the limit, and is accepted.
    return image->size().width * scale * image->size().height * scale <= kMaxSurfaceArea;
}
